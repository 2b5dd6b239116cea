// Ids of list items: ten base-36 characters from the system's cryptographic random source.

export function новыйОпознаватель(): string {
  const bytes = new Uint8Array(10);
  globalThis.crypto.getRandomValues(bytes);
  let id = "";
  for (const byte of bytes) id += (byte % 36).toString(36);
  return id;
}

/** The same list when every item has an id; else a new list in which the items without one get one. */
export function сОпознавателями<T extends { id?: string }>(list: T[], make?: (item: T) => T): T[] {
  if (list.every((item) => item.id)) return list;
  return list.map((item) => (item.id ? item : { ...(make ? make(item) : item), id: новыйОпознаватель() }));
}
