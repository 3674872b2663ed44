/*
 * Hands the whole run to run_app, then exits with 0.
 */
#include "lib/run_app.h"

int main() { nysk::run_app(); }
