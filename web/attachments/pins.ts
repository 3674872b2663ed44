// Blob keys in use by a write or a replacement; the orphan collector leaves them alone.
const pins = new Map<string, number>();

export function pinBlob(key: string): () => void {
  pins.set(key, (pins.get(key) ?? 0) + 1);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const left = (pins.get(key) ?? 1) - 1;
    if (left > 0) pins.set(key, left);
    else pins.delete(key);
  };
}

export function isBlobPinned(key: string): boolean {
  return (pins.get(key) ?? 0) > 0;
}
