// The lists the comment, marks and form panels show: the files' own comments (read once the comments panel
// opens) with the tab's, the placed marks, and the form's fields.

import { useMemo } from "preact/hooks";
import type { FormField } from "../engine/types";
import { panelFields as listedFields } from "../panels/form_fields";
import { allCommentItems, commentItems, fileCommentItems, markItems } from "../session/comment_items";
import type { WorkspaceState } from "../session/workspace_store";
import { useFileComments } from "./use_file_comments";

export function usePanelItems(state: WorkspaceState, commentsOpen: boolean, fields: readonly FormField[]) {
  const { session, handles } = state;
  const plan = session.plan;
  const commentsInFile = useFileComments(handles, commentsOpen);
  const fileComments = useMemo(
    () => fileCommentItems(commentsInFile, plan, session.fileComments),
    [commentsInFile, plan, session.fileComments],
  );
  const comments = useMemo(() => allCommentItems(fileComments, commentItems(session)), [fileComments, session.annotations, session.callouts]);
  const marks = useMemo(() => markItems(session), [session.annotations, session.callouts, session.markups, session.drawings]);
  const panelFields = useMemo(() => listedFields(fields), [fields]);
  return { comments, marks, panelFields };
}

export type PanelItems = ReturnType<typeof usePanelItems>;
