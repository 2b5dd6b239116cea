// The start screen's recent files: read again whenever the tab is empty, one forgotten at a time, and none
// kept or shown while remembering is off.

import { useEffect, useState } from "preact/hooks";
import type { RecentEntry } from "../foundation/recent";
import { forgetRecent, readRecent, setRemember } from "../foundation/recent";
import { readRemember } from "../foundation/storage";

export function useRecentFiles(empty: boolean) {
  const [entries, setEntries] = useState<RecentEntry[]>([]);
  const [remember, setRememberShown] = useState(readRemember);
  useEffect(() => {
    if (empty) setEntries(readRecent());
  }, [empty]);
  return {
    entries,
    remember,
    forget: (identity: string) => {
      forgetRecent(identity);
      setEntries(readRecent());
    },
    setRemember: (on: boolean) => {
      setRemember(on);
      setRememberShown(on);
      setEntries(on ? readRecent() : []);
    },
  };
}

export type RecentFiles = ReturnType<typeof useRecentFiles>;
