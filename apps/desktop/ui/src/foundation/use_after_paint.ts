// A value handed on only after the frame that shows its change has been drawn: what it feeds (a costly part of
// the page) waits for that frame instead of holding it up. Effects run after the paint, so an effect passes it.

import { useEffect, useState } from "preact/hooks";

export function useAfterPaint<T>(value: T): T {
  const [handed, setHanded] = useState(value);
  useEffect(() => {
    setHanded(() => value);
  }, [value]);
  return handed;
}
