// The composer's stage: the page grid over the plan, with its selection, cuts and stamps; a page opened from
// it is read from its place.

import { dropSelection, openForReading } from "../composer/composer_actions";
import { PageGrid } from "../composer/PageGrid";
import * as S from "../session/session";
import type { WorkspaceState, WorkspaceStore } from "../session/workspace_store";
import type { StampsWiring } from "./use_stamps";

export interface ComposerStageProps {
  store: WorkspaceStore;
  state: WorkspaceState;
  revisions: readonly number[];
  stamps: StampsWiring;
}

export function ComposerStage({ store, state, revisions, stamps }: ComposerStageProps) {
  const { session, documents } = state;
  return (
    <div class="stage composer">
      <PageGrid
        plan={session.plan}
        documents={documents}
        renderer={store.renderer}
        revisions={revisions}
        selection={session.selection}
        onSelectionChange={(selection) => store.updateSession((s) => ({ ...s, selection }))}
        onReorder={(gap) => store.updateSession((s) => dropSelection(s, gap))}
        cuts={session.cuts}
        onToggleCut={(position) => {
          if (!store.state.busy) store.updateSession((s) => S.toggleCut(s, position));
        }}
        onOpenPage={(position) => {
          store.scrollMemo.current = 0;
          store.update((w) => ({ ...w, startPage: null, session: openForReading(w.session, position) }));
        }}
        stamps={session.stamps}
        signatures={stamps.images}
        pendingSignature={session.pendingSignature !== null}
        onPlaceStamp={stamps.place}
        selectedStamp={session.selectedStamp}
        onSelectStamp={stamps.gestures.onSelect}
        onMoveStamp={stamps.gestures.onMove}
        onResizeStamp={stamps.gestures.onResize}
        onStampDragEnd={stamps.gestures.onDragEnd}
      />
    </div>
  );
}
