import { useCallback, useState } from "preact/hooks";
import { сОпознавателями } from "./ids";

export interface MakerHolder<T> {
  current?: ((item: T) => T) | undefined;
}

/** A list state whose every new value passes through сОпознавателями with the holder's current maker. */
export function useListWithIds<T extends { id?: string }>(
  holder: MakerHolder<T>,
  initial: T[] = [],
): [T[], (next: T[] | ((old: T[]) => T[])) => void] {
  const [list, setList] = useState<T[]>(() => сОпознавателями(initial, holder.current));
  const set = useCallback(
    (next: T[] | ((old: T[]) => T[])) =>
      setList((old) => сОпознавателями(typeof next === "function" ? next(old) : next, holder.current)),
    [holder],
  );
  return [list, set];
}
