// The panels that float over the reader's page column: search, comments, and the form (in annotate mode).

import { CommentsPanel } from "../panels/CommentsPanel";
import { FormPanel } from "../panels/FormPanel";
import type { PanelField } from "../panels/form_fields";
import { SearchPanel } from "../panels/SearchPanel";
import type { CommentItem } from "../session/comment_items";
import { activeComment, markCommentDone, pickComment, removeComment, rewriteComment } from "../session/comment_items";
import type { SessionState } from "../session/session";
import * as S from "../session/session";
import type { WorkspaceStore } from "../session/workspace_store";
import type { Panels, PanelName } from "./use_panels";
import type { SearchWiring } from "./use_search";

export interface FloatingPanelsProps {
  store: WorkspaceStore;
  session: SessionState;
  panels: Panels;
  closer: (name: PanelName) => () => void;
  search: SearchWiring;
  comments: readonly CommentItem[];
  fields: readonly PanelField[];
  /** Shows the page of a form field of the first document. */
  onRevealField: (page: number) => void;
}

export function FloatingPanels(props: FloatingPanelsProps) {
  const { store, session, panels, closer, search } = props;
  return (
    <>
      {panels.search ? (
        <div class="search-wrap">
          <SearchPanel
            hits={search.hits}
            query={search.query}
            onQueryChange={search.setQuery}
            matchCase={search.matchCase}
            onMatchCaseChange={search.setMatchCase}
            wholeWord={search.wholeWord}
            onWholeWordChange={search.setWholeWord}
            busy={search.busy}
            searched={search.searched}
            active={search.activeHit}
            onPick={search.pick}
            onStep={search.step}
            onClose={closer("search")}
          />
        </div>
      ) : null}
      {panels.comments ? (
        <div class="comments-wrap">
          <CommentsPanel
            items={props.comments}
            active={activeComment(session)}
            onPick={(item) => store.updateSession((s) => pickComment(s, item))}
            onEdit={(item, text) => store.updateSession((s) => rewriteComment(s, item, text))}
            onRemove={(item) => store.updateSession((s) => removeComment(s, item))}
            onDone={(item, done) => store.updateSession((s) => markCommentDone(s, item, done))}
            onClose={closer("comments")}
          />
        </div>
      ) : null}
      {panels.form && session.mode === "annotate" ? (
        <div class="object-panel-wrap">
          <FormPanel
            fields={props.fields}
            fills={session.fills}
            onChange={(name, value) => store.updateSession((s) => S.setFieldFill(s, name, value))}
            onReveal={(field) => props.onRevealField(field.page)}
            onClose={closer("form")}
          />
        </div>
      ) : null}
    </>
  );
}
