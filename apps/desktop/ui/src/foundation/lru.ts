// Maps kept in use order (oldest first, as a Map iterates) with keys that begin with a document id and ":".

/** A use of `key`: its entry moves to the newest end. */
export function touch<V>(map: Map<string, V>, key: string): V | null {
  const hit = map.get(key);
  if (!hit) return null;
  map.delete(key);
  map.set(key, hit);
  return hit;
}

/** Takes out every entry of document `source`, handing each value to `close`. */
export function dropSourceKeys<V>(map: Map<string, V>, source: number, close: (value: V) => void = () => undefined): void {
  for (const [key, value] of [...map]) {
    if (key.startsWith(`${source}:`)) {
      map.delete(key);
      close(value);
    }
  }
}
