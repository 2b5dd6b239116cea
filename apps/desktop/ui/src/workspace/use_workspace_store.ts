// Re-renders the component on every change of the store and answers its state.

import { useLayoutEffect, useState } from "preact/hooks";
import type { WorkspaceState, WorkspaceStore } from "../session/workspace_store";

export function useWorkspaceStore(store: WorkspaceStore): WorkspaceState {
  const [, setSeen] = useState(0);
  useLayoutEffect(() => {
    const stop = store.subscribe(() => setSeen((n) => n + 1));
    // a change made before the subscription still shows
    setSeen((n) => n + 1);
    return stop;
  }, [store]);
  return store.state;
}
