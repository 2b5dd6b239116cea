// One document tab: the header, the tool row, the stage with its side column and page column, the status bar
// and the keyboard. The session's state lives in the workspace store; the actions, the wiring of each part and
// what each part shows live in their own modules.

import { useCallback, useMemo, useRef, useState } from "preact/hooks";
import { useEditMode } from "../edit/use_edit_mode";
import { useT } from "../i18n/lang_context";
import { PreviewContext } from "../page/PagePreviews";
import { toggleFit } from "../page/zoom";
import { fileNameOf } from "../saving/plan_build";
import { shownRevisions } from "../session/hidden_comments";
import { firstPositionOf } from "../session/plan";
import * as S from "../session/session";
import { WorkspaceStore } from "../session/workspace_store";
import { useStamps } from "./use_stamps";
import { countsText, noteText } from "./bar_texts";
import { ComposerStage } from "./ComposerStage";
import { EmptyTab } from "./EmptyTab";
import { FloatingPanels } from "./FloatingPanels";
import { ModeTools } from "./ModeTools";
import { Notices } from "./Notices";
import { PasswordForm } from "./PasswordForm";
import { ProgressVeil } from "./ProgressVeil";
import { ReaderView } from "./ReaderView";
import { StatusBar } from "./StatusBar";
import type { PageProperties } from "./use_document_queries";
import { lostFormFields, useDocumentQueries } from "./use_document_queries";
import { useLayoutPrefs } from "./use_layout_prefs";
import { usePageContextMenu } from "./use_page_context_menu";
import { usePageView } from "./use_page_view";
import { usePanelItems } from "./use_panel_items";
import { togglePanel, usePanels } from "./use_panels";
import { useRecentFiles } from "./use_recent_files";
import { useRememberedPlace } from "./use_remembered_place";
import { usePageHits, useSearch } from "./use_search";
import { useTabReports, useTabStart } from "./use_tab_life";
import type { LiveInputs } from "./use_workspace_actions";
import { useWorkspaceActions } from "./use_workspace_actions";
import { useWorkspaceKeys } from "./use_workspace_keys";
import { useWorkspaceStore } from "./use_workspace_store";
import type { PageDialog } from "./WorkspaceDialogs";
import { BatchDialog, DocumentDialogs } from "./WorkspaceDialogs";
import { WorkspaceHead } from "./WorkspaceHead";
import type { WorkspaceProps } from "./workspace_props";

export function Workspace(props: WorkspaceProps) {
  const t = useT();
  const store = useMemo(() => new WorkspaceStore(props.startMode ?? "reader"), []);
  const state = useWorkspaceStore(store);
  const prefs = useLayoutPrefs();
  const view = usePageView(state.session.plan.length);
  const { panels, setPanels, closer } = usePanels();
  const [batchOpen, setBatchOpen] = useState(false);
  const [pageDialog, setPageDialog] = useState<PageDialog>(null);
  const [signaturesSeen, setSignaturesSeen] = useState(false);
  const [properties, setProperties] = useState<PageProperties>({ meta: null, hasText: null });

  const { session, handles } = state;
  const plan = session.plan;
  const empty = plan.length === 0 && state.passwordPrompt === null;
  const recent = useRecentFiles(empty);
  const firstHandle = handles.values().next().value ?? null;
  const queries = useDocumentQueries(firstHandle);
  const inputs: LiveInputs = { props, fields: queries.fields, signatureCount: queries.signatures.length, t };
  const live = useRef(inputs);
  live.current = inputs;
  const revisions = useMemo(() => shownRevisions(plan, session.content, session.fileComments), [plan, session.content, session.fileComments]);
  const search = useSearch(
    panels.search,
    handles,
    plan,
    (text) => store.setError(text),
    (position) => store.updateSession((s) => S.setCurrent(s, position)),
  );
  const pageHits = usePageHits(panels.search, search);
  const items = usePanelItems(state, panels.comments, queries.fields);
  const toFirstDocument = useCallback(
    (page: number) => (firstHandle ? firstPositionOf(plan, firstHandle.sourceId, page) : -1),
    [plan, firstHandle],
  );
  const stamps = useStamps(store, props.engine ?? null, props.signatureStore ?? null);
  const edit = useEditMode(store, props.engine ?? null, session.mode === "edit");
  const { setZoom, shownScale, setSnapshotMode } = view;
  const actions = useWorkspaceActions(store, live, { setZoom, shownScale, setProperties, setPanels });
  useTabStart(store, props, live);
  useTabReports(props, state, actions.save, t);
  useRememberedPlace(store, state);
  useWorkspaceKeys(store, props.active, {
    actions,
    panels,
    setPanels,
    snapshotMode: view.snapshotMode,
    setSnapshotMode,
    setZoom,
    search,
    stamps,
    edit,
  });
  const contextMenu = usePageContextMenu(store, t, { actions, search, setPanels, setSnapshotMode });

  const newest = session.history.undoStack[session.history.undoStack.length - 1];
  const opening = state.busy || props.startPending || (props.droppedPaths?.length ?? 0) > 0;
  const main = empty ? (
    <EmptyTab
      opening={opening && !session.errorText}
      busy={state.busy}
      recent={recent}
      actions={actions}
      onBatch={() => setBatchOpen(true)}
    />
  ) : session.mode === "composer" ? (
    <ComposerStage store={store} state={state} revisions={revisions} stamps={stamps} />
  ) : (
    <ReaderView
      store={store}
      state={state}
      actions={actions}
      view={view}
      prefs={prefs}
      revisions={revisions}
      hits={pageHits}
      lists={{ outline: queries.outline, toFirstDocument, marks: items.marks }}
      stamps={stamps}
      edit={edit}
      floating={
        <FloatingPanels
          store={store}
          session={session}
          panels={panels}
          closer={closer}
          search={search}
          comments={items.comments}
          fields={items.panelFields}
          onRevealField={(page) => {
            const at = toFirstDocument(page);
            if (at >= 0) actions.setCurrent(at);
          }}
        />
      }
      contextMenu={contextMenu}
    />
  );

  const prompt = state.passwordPrompt;
  return (
    <div class="app">
      <ProgressVeil label={state.busy ? state.busyLabel : null} detail={state.busyDetail} />
      <Notices
        signatures={!signaturesSeen && session.mode !== "reader" ? queries.signatures.length : 0}
        onDismissSignatures={() => setSignaturesSeen(true)}
        lostFields={firstHandle ? lostFormFields(queries.fields, plan, firstHandle.sourceId) : 0}
      />
      <WorkspaceHead
        version={props.version}
        subtitle={props.subtitle}
        busy={state.busy}
        empty={empty}
        dirty={session.dirty}
        cuts={session.cuts.length}
        canUndo={session.history.undoStack.length > 0}
        canRedo={session.history.redoStack.length > 0}
        newestUndo={newest?.label ?? null}
        searchOpen={panels.search}
        commentsOpen={panels.comments}
        commentCount={items.comments.length}
        shortcutsOpen={panels.shortcuts}
        settingsOpen={panels.settings}
        rotateDisabled={session.mode === "composer" && session.selection.length === 0}
        onOpen={() => void actions.openInNewTab()}
        onNew={props.onNewBlankTab}
        onSave={() => void actions.save()}
        onRevert={actions.revert}
        onUndo={actions.undo}
        onRedo={actions.redo}
        onSearch={() => setPanels((p) => togglePanel(p, "search"))}
        onComments={() => setPanels((p) => togglePanel(p, "comments"))}
        onRotate={actions.rotate}
        onPrint={actions.print}
        onShortcuts={() => setPanels((p) => togglePanel(p, "shortcuts"))}
        onSettings={() => setPanels((p) => togglePanel(p, "settings"))}
      />
      {props.tabsSlot}
      {!empty ? (
        <ModeTools
          store={store}
          state={state}
          actions={actions}
          stamps={stamps}
          editTools={edit.tools}
          form={{ fields: queries.fields.length, open: panels.form, setPanels }}
          onBatch={() => setBatchOpen(true)}
          onPageDialog={setPageDialog}
        />
      ) : null}
      {stamps.dialogs}
      {batchOpen ? <BatchDialog props={props} state={state} onClose={() => setBatchOpen(false)} /> : null}
      {prompt ? (
        <PasswordForm
          wrong={prompt.wrong}
          asked={prompt}
          busy={state.busy}
          name={fileNameOf(prompt.input.path)}
          onSubmit={(password) => store.answerPassword(password)}
          onCancel={() => store.cancelPasswordPrompt()}
        />
      ) : null}
      <PreviewContext.Provider value={{ numbering: session.numbering, crop: session.crop }}>
        <main class="main">{main}</main>
      </PreviewContext.Provider>
      <DocumentDialogs
        props={props}
        store={store}
        state={state}
        empty={empty}
        panels={panels}
        closer={closer}
        pageDialog={pageDialog}
        onPageDialog={setPageDialog}
        queries={queries}
        properties={properties}
        prefs={prefs}
        recent={recent}
      />
      <StatusBar
        errorText={session.errorText === null ? null : t(session.errorText)}
        statusText={noteText(t, session.statusNote)}
        navigation={plan.length > 0 && session.mode !== "composer"}
        current={session.current}
        pageCount={plan.length}
        zoom={view.zoom}
        counts={
          plan.length === 0
            ? null
            : countsText(t, { session, hiddenSignatures: new Set(state.signatures.filter((s) => s.hidden).map((s) => s.id)) })
        }
        onGo={actions.setCurrent}
        onZoomStep={actions.zoomStep}
        onZoomToggle={() => setZoom(toggleFit)}
      />
    </div>
  );
}
