// The framework's own page services: events, windows, application information, resources.
#include "framework/args.h"
#include "framework/window.h"
#include "plugins/plugins.h"

namespace nysk::plugins {

namespace {

using fw::Dispatch;
using fw::Host;
using fw::Reply;
using fw::Result;

// Succeeds with no value, for commands a page may send although nothing has to happen on this
// side.
Result<Reply> answer_nothing(Host&, const fw::Call&) { return Reply::ok(); }

// ---- event ----

Result<Reply> emit(Host& host, const fw::Call& call) {
  // The arguments are read first and checked once afterwards, so nothing is emitted from a call
  // whose arguments are wrong. A missing payload goes out as null.
  fw::ArgReader args(call);
  std::string event = args.text("event");
  fw::Json payload = args.opt_value("payload").value_or(nullptr);
  TRY(args.checked());
  host.emit(event, payload);
  return Reply::ok();
}

// Same order as emit, but the event goes only to the target the call names.
Result<Reply> emit_to(Host& host, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string target = args.text("target");
  std::string event = args.text("event");
  fw::Json payload = args.opt_value("payload").value_or(nullptr);
  TRY(args.checked());
  host.emit_to(target, event, payload);
  return Reply::ok();
}

const fw::Route kEventRoutes[] = {
    {"emit", Dispatch::Inline, emit},
    {"emit_to", Dispatch::Inline, emit_to},
    // Pages keep their own listeners.
    {"listen", Dispatch::Inline, answer_nothing},
    {"unlisten", Dispatch::Inline, answer_nothing},
};

// ---- window ----

Result<Reply> monitor_list(Host& host, const fw::Call&) {
  fw::Json list = fw::Json::array();
  for (const auto& m : host.monitors()) list.push_back(fw::monitor_json(m));
  return Reply::ok(list);
}

Result<Reply> primary_monitor(Host& host, const fw::Call&) {
  auto m = host.primary_monitor();
  // Having no primary monitor is an answer, null, and not an error.
  return Reply::ok(m ? fw::monitor_json(*m) : fw::Json(nullptr));
}

Result<Reply> window_labels(Host& host, const fw::Call&) {
  fw::Json list = fw::Json::array();
  for (auto* w : host.windows()) list.push_back(w->label());
  return Reply::ok(list);
}

// The window a call names by "label", else the calling one.
Result<fw::Window*> target_window(Host& host, const fw::Call& call, fw::ArgReader& args) {
  // The reader comes from the caller, so that after the label the route can take its own arguments
  // from the same one. Checking here reports a malformed label before any window is looked up with
  // it.
  std::string label = call.args && call.args->contains("label") ? args.text("label") : call.window;
  TRY(args.checked());
  fw::Window* w = host.window(label);
  if (!w) return fw::fail("window not found: " + label);
  return w;
}

// A route over the target window: `act` takes the window and the call's arguments.
template <class Act>
fw::Handler on_window(Act act) {
  // act is captured by copy because the handler stays in a route table long after on_window has
  // returned. The window is looked up anew on each call, so a label without a window ends in an
  // error and act never runs.
  return [act](Host& host, const fw::Call& call) -> Result<Reply> {
    fw::ArgReader args(call);
    fw::Window* w = TRY(target_window(host, call, args));
    return act(*w, args);
  };
}

template <class Get>
fw::Handler window_value(Get get) {
  // For routes that only read: whatever get returns becomes the reply's value, so its type must be
  // one that Reply::ok takes.
  return on_window([get](fw::Window& w, fw::ArgReader&) -> Result<Reply> { return Reply::ok(get(w)); });
}

template <class Do>
fw::Handler window_action(Do act) {
  // For routes without arguments of their own or a result; the reply is empty once act has
  // returned.
  return on_window([act](fw::Window& w, fw::ArgReader&) -> Result<Reply> {
    act(w);
    return Reply::ok();
  });
}

// A pair (800, 600) becomes {"width": 800, "height": 600}; first is the width, or x in
// position_json, so the order of the pair matters.
fw::Json size_json(std::pair<int, int> size) { return {{"width", size.first}, {"height", size.second}}; }
fw::Json position_json(std::pair<int, int> pos) { return {{"x", pos.first}, {"y", pos.second}}; }

// The table is searched before WindowPlugin's fallback, so adding a line here is enough to make a
// window command available.
const fw::Route kWindowRoutes[] = {
    {"available_monitors", Dispatch::Inline, monitor_list},
    {"primary_monitor", Dispatch::Inline, primary_monitor},
    {"current_monitor", Dispatch::Inline, primary_monitor},
    {"get_all_windows", Dispatch::Inline, window_labels},
    {"show", Dispatch::Inline, window_action([](fw::Window& w) { w.show(); })},
    {"hide", Dispatch::Inline, window_action([](fw::Window& w) { w.hide(); })},
    {"set_focus", Dispatch::Inline, window_action([](fw::Window& w) { w.focus(); })},
    {"unminimize", Dispatch::Inline, window_action([](fw::Window& w) { w.unminimize(); })},
    {"start_dragging", Dispatch::Inline, window_action([](fw::Window& w) { w.start_dragging(); })},
    {"set_always_on_top", Dispatch::Inline, on_window([](fw::Window& w, fw::ArgReader& args) -> Result<Reply> {
       // The value is checked before the window is touched, since target_window's own check ran
       // before this argument was read.
       bool on = args.boolean("value");
       TRY(args.checked());
       w.set_always_on_top(on);
       return Reply::ok();
     })},
    {"set_position", Dispatch::Inline, on_window([](fw::Window& w, fw::ArgReader& args) -> Result<Reply> {
       double x = args.number("x"), y = args.number("y");
       TRY(args.checked());
       // The page may send fractions; the casts drop them towards zero, so 10.9 moves to 10 and
       // -10.9 to -10.
       w.move_physical(int(x), int(y));
       return Reply::ok();
     })},
    {"is_visible", Dispatch::Inline, window_value([](fw::Window& w) { return w.is_visible(); })},
    {"is_minimized", Dispatch::Inline, window_value([](fw::Window& w) { return w.is_minimized(); })},
    {"is_focused", Dispatch::Inline, window_value([](fw::Window& w) { return w.is_focused(); })},
    {"is_always_on_top", Dispatch::Inline, window_value([](fw::Window& w) { return w.is_always_on_top(); })},
    {"scale_factor", Dispatch::Inline, window_value([](fw::Window& w) { return w.scale(); })},
    {"title", Dispatch::Inline, window_value([](fw::Window& w) { return w.def().title; })},
    {"outer_size", Dispatch::Inline, window_value([](fw::Window& w) { return size_json(w.outer_size_physical()); })},
    {"inner_size", Dispatch::Inline, window_value([](fw::Window& w) { return size_json(w.outer_size_physical()); })},
    {"outer_position", Dispatch::Inline,
     window_value([](fw::Window& w) { return position_json(w.outer_position_physical()); })},
    {"inner_position", Dispatch::Inline,
     window_value([](fw::Window& w) { return position_json(w.outer_position_physical()); })},
};

// Other window commands name their window like the rest and say they are not in this build.
class WindowPlugin : public fw::TablePlugin {
 public:
  WindowPlugin() : TablePlugin("window", kWindowRoutes) {}
  // Known commands come from the table and any other name gets unavailable_, so the result is
  // never null. The pointer is to a member and holds only as long as the plugin lives.
  const fw::Route* route(std::string_view command) const override {
    if (const fw::Route* r = TablePlugin::route(command)) return r;
    return &unavailable_;
  }

 private:
  // The window is resolved first, so a wrong label is reported as such even for a command that is
  // not served. The command is the part of the name after '|': "x|center" gives "center". Without
  // a '|', find returns npos, npos + 1 wraps to 0 and the whole name is kept.
  fw::Route unavailable_{"", Dispatch::Inline, [](Host& host, const fw::Call& call) -> Result<Reply> {
                           fw::ArgReader args(call);
                           TRY(target_window(host, call, args));
                           return fw::fail("window." + call.name.substr(call.name.find('|') + 1) +
                                           " 在当前版本中暂不可用");
                         }};
};

// ---- app ----

template <class Get>
fw::Handler context_value(Get get) {
  // The context is read when the call arrives, not when the table is built, because the table is a
  // static that exists before any host does.
  return [get](Host& host, const fw::Call&) -> Result<Reply> { return Reply::ok(get(host.context())); };
}

// framework_version is put together from the program's own version, so 1.2.3 answers "nysk-webview
// 1.2.3". The two listener commands succeed without doing anything, like those of the event
// service.
const fw::Route kAppRoutes[] = {
    {"version", Dispatch::Inline, context_value([](const fw::AppContext& c) { return c.version; })},
    {"name", Dispatch::Inline, context_value([](const fw::AppContext& c) { return c.package_name; })},
    {"identifier", Dispatch::Inline, context_value([](const fw::AppContext& c) { return c.identifier; })},
    {"framework_version", Dispatch::Inline,
     context_value([](const fw::AppContext& c) { return "nysk-webview " + c.version; })},
    {"bundle_type", Dispatch::Inline, [](Host&, const fw::Call&) -> Result<Reply> { return Reply::ok(nullptr); }},
    {"supports_multiple_windows", Dispatch::Inline,
     [](Host&, const fw::Call&) -> Result<Reply> { return Reply::ok(true); }},
    {"register_listener", Dispatch::Inline, answer_nothing},
    {"remove_listener", Dispatch::Inline, answer_nothing},
};

// ---- resources ----

Result<Reply> close_resource(Host& host, const fw::Call& call) {
  fw::ArgReader args(call);
  uint32_t rid = args.u32("rid");
  TRY(args.checked());
  // The id is looked up among the calling window's own resources, so one page cannot close what
  // another holds by sending its number. A window that is gone and an unknown id give the same
  // error.
  fw::Window* w = host.window(call.window);
  if (!w || !w->resources().close(rid)) return fw::fail("resource id " + std::to_string(rid) + " is invalid");
  return Reply::ok();
}

const fw::Route kResourceRoutes[] = {{"close", Dispatch::Inline, close_resource}};

}  // namespace

// The names given here and in the factories below are the ones the services register under.
std::unique_ptr<fw::Plugin> core_event() { return std::make_unique<fw::TablePlugin>("event", kEventRoutes); }
// Needs its own class where the others use a plain TablePlugin, for the answer to commands that
// are not in the table.
std::unique_ptr<fw::Plugin> core_window() { return std::make_unique<WindowPlugin>(); }
std::unique_ptr<fw::Plugin> core_app() { return std::make_unique<fw::TablePlugin>("app", kAppRoutes); }
std::unique_ptr<fw::Plugin> core_resources() { return std::make_unique<fw::TablePlugin>("resources", kResourceRoutes); }

}  // namespace nysk::plugins
