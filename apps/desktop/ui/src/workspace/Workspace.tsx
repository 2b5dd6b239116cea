// One document tab: the header, the tool row, the stage with its side column and page column, the status bar
// and the keyboard. The session's state lives in the workspace store; the actions live in their own modules.

import { useCallback, useContext, useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { DocumentInfo, LinkTarget } from "../engine/types";
import { Icon } from "../foundation/Icon";
import { modifierLabel } from "../foundation/keys";
import type { RecentEntry } from "../foundation/recent";
import { forgetRecent, placeKey, placeOf, readRecent, rememberPlace, setRemember } from "../foundation/recent";
import { readRemember } from "../foundation/storage";
import { PRODUCT } from "../foundation/product";
import { LangContext, useT } from "../i18n/lang_context";
import { chooseLang } from "../i18n/lang_store";
import { CommentsPanel } from "../panels/CommentsPanel";
import { FormPanel } from "../panels/FormPanel";
import { panelField } from "../panels/form_fields";
import { PropertiesDialog } from "../panels/PropertiesDialog";
import { SearchPanel } from "../panels/SearchPanel";
import { SettingsDialog } from "../panels/SettingsDialog";
import { ShortcutsDialog } from "../panels/ShortcutsDialog";
import { hasTextSelection, selectPageText } from "../page/TextLayer";
import type { Zoom } from "../page/zoom";
import { toggleFit, zoomStep } from "../page/zoom";
import { SIGNED_REWRITE_WARNING } from "../saving/signed_save";
import { countsText, noteText, titleOf } from "./bar_texts";
import {
  activeComment,
  activeMark,
  allCommentItems,
  commentItems,
  fileCommentItems,
  markCommentDone,
  markItems,
  pickComment,
  pickMark,
  removeComment,
  rewriteComment,
} from "../session/comment_items";
import { revisionsByPosition } from "../session/content";
import type { ContextCapture } from "./context_menu";
import { pageContextMenu } from "./context_menu";
import { redoWorkspace, revertWorkspace, undoWorkspace } from "../session/history_actions";
import { Notices } from "./Notices";
import { fileNameOf } from "../saving/plan_build";
import { openBlankDocument, openPaths, openSampleDocument, pickAndOpen } from "./opening";
import { copyText, followLink, selectCurrentPageText, snapshotPageArea } from "./page_actions";
import { PasswordForm } from "./PasswordForm";
import { ProgressVeil } from "./ProgressVeil";
import { ReaderStage } from "./ReaderStage";
import { removeCallout, removeDrawing } from "../session/record_removal";
import { printWorkspace, saveWorkspace } from "./save_workspace";
import type { Mode } from "../session/session";
import * as S from "../session/session";
import type { KeyAction } from "./shortcuts";
import { shortcutFor } from "./shortcuts";
import { BatchPanel } from "../saving/BatchPanel";
import { dropSelection, openForReading, setCrop, setNumbering } from "../composer/composer_actions";
import { CropDialog } from "../composer/CropDialog";
import { NumberingDialog } from "../composer/NumberingDialog";
import { PageGrid } from "../composer/PageGrid";
import { PreviewContext } from "../page/PagePreviews";
import { DialogOverlay } from "./DialogOverlay";
import { useStamps } from "../stamps/use_stamps";
import { StartScreen } from "./StartScreen";
import { useEditMode } from "../edit/use_edit_mode";
import { StatusBar } from "./StatusBar";
import { Toolbar } from "./Toolbar";
import type { PageProperties } from "./use_document_queries";
import { formOrderWarning, pageProperties, useDocumentQueries } from "./use_document_queries";
import type { PlannedPage } from "../session/plan";
import { firstPositionOf } from "../session/plan";
import { useAfterPaint } from "../foundation/use_after_paint";
import { useFileComments } from "./use_file_comments";
import { useSearch } from "./use_search";
import { useLayoutPrefs } from "./use_layout_prefs";
import { useWorkspaceStore } from "./use_workspace_store";
import { WorkspaceHead } from "./WorkspaceHead";
import type { WorkspaceProps } from "./workspace_props";
import { WorkspaceStore } from "../session/workspace_store";
import { AnnotateToolButtons } from "../annotate/AnnotateToolButtons";
import { ToolSettings } from "../annotate/ToolSettings";
import * as A from "./annotate_actions";
import { pageToolsOf, settingsPropsOf } from "./annotate_wiring";
import { SignatureLibraryButton } from "../stamps/SignatureLibraryButton";

interface Panels {
  search: boolean;
  comments: boolean;
  form: boolean;
  shortcuts: boolean;
  settings: boolean;
  properties: boolean;
}

const NO_HITS = { hits: [], activeHit: null };

const CLOSED: Panels = { search: false, comments: false, form: false, shortcuts: false, settings: false, properties: false };

function isField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("input, textarea, select")) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

/** The current page's size in points as its document gives it; null when unknown. */
function currentPageSize(page: PlannedPage | undefined, documents: ReadonlyMap<number, DocumentInfo>) {
  const info = page ? documents.get(page.source)?.pages[page.pageIndex] : undefined;
  return info && info.widthPt > 0 && info.heightPt > 0 ? { width: info.widthPt, height: info.heightPt } : null;
}

export function Workspace(props: WorkspaceProps) {
  const t = useT();
  const store = useMemo(() => new WorkspaceStore(props.startMode ?? "reader"), []);
  const state = useWorkspaceStore(store);
  const prefs = useLayoutPrefs();
  const [zoom, setZoom] = useState<Zoom>("fit-page");
  const shownScale = useRef(1);
  const [singlePage, setSinglePage] = useState(false);
  const [panels, setPanels] = useState<Panels>(CLOSED);
  const [snapshotMode, setSnapshotMode] = useState(false);
  const [batchOpen, setBatchOpen] = useState(false);
  const [pageDialog, setPageDialog] = useState<"crop" | "numbering" | null>(null);
  const [signaturesSeen, setSignaturesSeen] = useState(false);
  const [recent, setRecent] = useState<RecentEntry[]>([]);
  const [properties, setProperties] = useState<PageProperties>({ meta: null, hasText: null });
  const [rememberRecent, setRememberRecent] = useState(readRemember);
  const lang = useContext(LangContext);
  const live = useRef(props);
  live.current = props;

  const { session, handles, documents } = state;
  const plan = session.plan;
  const empty = plan.length === 0 && state.passwordPrompt === null;
  const firstHandle = handles.values().next().value ?? null;
  const queries = useDocumentQueries(firstHandle);
  const fields = useRef(queries.fields);
  fields.current = queries.fields;
  const signatureCount = useRef(queries.signatures.length);
  signatureCount.current = queries.signatures.length;
  const translate = useRef(t);
  translate.current = t;
  const revisions = useMemo(() => revisionsByPosition(plan, session.content), [plan, session.content]);
  const search = useSearch(
    panels.search,
    handles,
    plan,
    (text) => store.setError(text),
    (position) => store.updateSession((s) => S.setCurrent(s, position)),
  );
  const commentsInFile = useFileComments(handles, panels.comments);
  // The hit list is drawn first; the page column marks and follows the hits a frame later (on a long document
  // that means text layers and renders, which would hold the list back).
  const shownHits = useMemo(
    () => (panels.search ? { hits: search.hits, activeHit: search.activeHit } : NO_HITS),
    [panels.search, search.hits, search.activeHit],
  );
  const pageHits = useAfterPaint(shownHits);
  const fileComments = useMemo(
    () => fileCommentItems(commentsInFile, plan, session.fileComments),
    [commentsInFile, plan, session.fileComments],
  );
  const comments = useMemo(() => allCommentItems(fileComments, commentItems(session)), [fileComments, session.annotations, session.callouts]);
  const marks = useMemo(() => markItems(session), [session.annotations, session.callouts, session.markups, session.drawings]);
  const panelFields = useMemo(() => queries.fields.map(panelField), [queries.fields]);
  const firstSource = plan[0]?.source ?? null;
  const toFirstDocument = useCallback(
    (page: number) => (firstHandle ? firstPositionOf(plan, firstHandle.sourceId, page) : -1),
    [plan, firstHandle],
  );
  const stamps = useStamps(store, props.engine ?? null, props.signatureStore ?? null);
  const edit = useEditMode(store, props.engine ?? null, session.mode === "edit");
  const editKeys = useRef(edit);
  editKeys.current = edit;

  const actions = useMemo(() => {
    const engine = () => live.current.engine ?? null;
    const save = () =>
      saveWorkspace(store, engine(), {
        ...live.current,
        fields: fields.current,
        signatureCount: signatureCount.current,
        confirmSignedRewrite: async () => window.confirm(translate.current(SIGNED_REWRITE_WARNING)),
      });
    const setCurrent = (index: number) => {
      store.update((s) => ({ ...s, startPage: null, session: S.setCurrent(s.session, index) }));
    };
    return {
      save,
      setCurrent,
      openInNewTab: async () => {
        try {
          const picked = await live.current.pickFiles();
          if (picked.length > 0) live.current.onOpenInNewTab(picked.map((input) => input.path));
        } catch (failure) {
          store.setError(failure instanceof Error ? failure.message : String(failure));
        }
      },
      pickAndOpen: (mode: "replace" | "append") => void pickAndOpen(store, engine(), live.current, mode),
      openPath: (path: string) => void openPaths(store, engine(), [path], "replace"),
      openSample: () => void openSampleDocument(store, engine()),
      print: () => void printWorkspace(store, engine()),
      undo: () => void undoWorkspace(store),
      redo: () => void redoWorkspace(store),
      revert: () => void revertWorkspace(store),
      rotate: (degrees: number) => {
        if (store.state.busy) return;
        store.updateSession((s) =>
          s.mode === "composer" ? S.rotateSelectedPages(s, degrees) : S.rotateCurrentPage(s, degrees),
        );
      },
      switchMode: (mode: Mode) => store.updateSession((s) => S.switchMode(s, mode)),
      followLink: (source: number, target: LinkTarget) => void followLink(store, engine(), source, target),
      copyText: (text: string) => void copyText(store, text),
      selectPageText: () => selectCurrentPageText(store, (index) => selectPageText(index)),
      zoomStep: (direction: 1 | -1) => setZoom((z) => zoomStep(z, shownScale.current, direction)),
      showProperties: () => {
        setProperties({ meta: null, hasText: null });
        setPanels((p) => ({ ...p, properties: true }));
        const s = store.session;
        const page = s.plan[s.current];
        const handle = page ? store.state.handles.get(page.source) : undefined;
        if (!page || !handle) return;
        void pageProperties(handle, page.pageIndex).then((answer) => {
          if (answer) setProperties(answer);
        });
      },
    };
  }, [store]);

  useEffect(() => {
    if (props.startBlank) void openBlankDocument(store, props.engine);
    else if (props.droppedPaths && props.droppedPaths.length > 0) {
      // A tab made for files that none of them opened goes away; the shell says why.
      void openPaths(store, props.engine, props.droppedPaths, "replace").then((opened) => {
        if (!opened && !store.disposed && store.session.plan.length === 0) live.current.onOpenFailed?.(store.session.errorText ?? "");
      });
    }
    return () => store.dispose();
  }, []);

  // Title, unsaved state and the save the close guard may call.
  const labels = useMemo(() => [...documents.values()].map((info) => info.label), [documents]);
  // Every tab names itself in the tab strip; the strip passes the shown tab's title on to the window.
  useEffect(() => {
    props.onTitleChange(titleOf(labels, session.dirty, PRODUCT, t));
  }, [props.active, labels, session.dirty, t]);
  useEffect(() => props.onDirtyChange(session.dirty), [session.dirty]);
  const hasPlan = plan.length > 0;
  useEffect(() => props.onSaveChange(hasPlan ? actions.save : null), [hasPlan]);
  useEffect(() => {
    if (!session.dirty) return;
    const refuse = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = "";
    };
    window.addEventListener("beforeunload", refuse);
    return () => window.removeEventListener("beforeunload", refuse);
  }, [session.dirty]);

  useEffect(() => setSinglePage(plan.length === 1), [plan.length]);
  useEffect(() => {
    if (empty) setRecent(readRecent());
  }, [empty]);

  // The remembered page of a single open document.
  const onlyInfo = documents.size === 1 ? documents.values().next().value ?? null : null;
  const place = onlyInfo ? placeKey(onlyInfo) : null;
  useEffect(() => {
    if (place === null) return;
    store.scrollMemo.current = 0;
    const page = placeOf(place);
    if (page !== null && page > 0 && page < store.session.plan.length) {
      store.update((s) => ({ ...s, startPage: page }));
      store.setStatus(S.note("Вернулись на страницу {page}", { page: page + 1 }));
    }
  }, [place]);
  useEffect(() => {
    if (place !== null && store.state.startPage === null) rememberPlace(place, session.current);
  }, [session.current, place]);

  // The keyboard of the whole window while the tab is shown.
  const runKey = (action: KeyAction) => {
    const s = store.session;
    switch (action.kind) {
      case "toggleShortcuts":
        return setPanels((p) => ({ ...p, shortcuts: !p.shortcuts }));
      case "openSearch":
        return setPanels((p) => ({ ...p, search: true, comments: false }));
      case "stepHit":
        return keys.current.search.step(1);
      case "copySelected":
        return store.updateSession(S.copySelected);
      case "paste":
        return store.updateSession(S.pasteClipboard);
      case "undo":
        return actions.undo();
      case "redo":
        return actions.redo();
      case "save":
        return void actions.save();
      case "print":
        return actions.print();
      case "selectPageText":
        return actions.selectPageText();
      case "selectAllPages":
        return store.updateSession((x) => ({ ...x, selection: x.plan.map((_, i) => i) }));
      case "removeCallout":
        return store.updateSession((x) => removeCallout(x, s.selectedCallout!));
      case "removeDrawing":
        return store.updateSession((x) => removeDrawing(x, s.selectedDrawing!));
      case "removeAnnotation":
        return store.updateSession((x) => S.removeAnnotation(x, s.selectedAnnotation!));
      case "hideObject":
        return editKeys.current.hideSelected();
      case "removeStamp":
        return store.updateSession((x) => S.removeStamp(x, s.selectedStamp!));
      case "removeCover":
        return store.updateSession((x) => S.removeMarkup(x, s.selectedMarkup!));
      case "deleteCurrentPage":
        return store.updateSession(S.deleteCurrentPage);
      case "deleteSelectedPages":
        return store.updateSession(S.deleteSelectedPages);
      case "snapshotOff":
        setSnapshotMode(false);
        return store.setStatus(S.note("Снимок отменён"));
      case "closeProperties":
        return setPanels((p) => ({ ...p, properties: false }));
      case "closeShortcuts":
        return setPanels((p) => ({ ...p, shortcuts: false }));
      case "clearTextDraft":
        return store.updateSession(A.cancelTextDraft);
      case "closeSignaturePanel":
        return stamps.closePanel();
      case "clearTool":
        return store.updateSession((x) => ({ ...x, tool: null, pendingSignature: null }));
      case "leaveToReader":
        return actions.switchMode("reader");
      case "page": {
        const last = s.plan.length - 1;
        const to =
          action.to === "next" ? s.current + 1 : action.to === "previous" ? s.current - 1 : action.to === "first" ? 0 : last;
        return actions.setCurrent(Math.min(last, Math.max(0, to)));
      }
      case "zoomStep":
        return actions.zoomStep(action.step);
      case "fitPage":
        return setZoom("fit-page");
      case "rotateCurrent":
        return store.updateSession((x) => S.rotateCurrentPage(x, action.degrees));
      case "rotateSelected":
        return store.updateSession((x) => S.rotateSelectedPages(x, action.degrees));
    }
  };
  const keys = useRef({ runKey, panels, snapshotMode, search, stamps });
  keys.current = { runKey, panels, snapshotMode, search, stamps };

  useEffect(() => {
    if (!props.active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const { runKey: run, panels: open, snapshotMode: snapping, stamps: stamping } = keys.current;
      const w = store.state;
      const s = w.session;
      const decision = shortcutFor(event, {
        inField: isField(event.target),
        inDocumentDialog: event.target instanceof Element && !!event.target.closest('[data-shortcuts="document"]'),
        busy: w.busy,
        empty: s.plan.length === 0 && w.passwordPrompt === null,
        mode: s.mode,
        searchOpen: open.search,
        textSelected: hasTextSelection(),
        hasClipboard: s.clipboardItem !== null,
        selectedCallout: s.selectedCallout !== null,
        selectedDrawing: s.selectedDrawing !== null,
        selectedAnnotation: s.selectedAnnotation !== null,
        selectedObject: editKeys.current.selectedObject,
        selectedStamp: s.selectedStamp !== null,
        selectedCover: s.selectedMarkup !== null,
        snapshotMode: snapping,
        propertiesOpen: open.properties,
        shortcutsOpen: open.shortcuts,
        textDraft: s.textDraft !== null,
        signaturePanelOpen: stamping.panelOpen,
        tool: s.tool !== null,
      });
      if (!decision) return;
      if (decision.prevent) event.preventDefault();
      if (decision.action) run(decision.action);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [props.active, store]);

  const contextMenu = useCallback(
    (capture: ContextCapture) =>
      pageContextMenu({
        t,
        mod: modifierLabel(),
        capture,
        busy: store.state.busy,
        pages: {
          at: capture.page ?? store.session.current,
          count: store.session.plan.length,
          cuts: store.session.cuts,
        },
        actions: {
          copyText: actions.copyText,
          selectPageText: actions.selectPageText,
          findText: (query) => {
            keys.current.search.setQuery(query);
            setPanels((p) => ({ ...p, search: true, comments: false }));
          },
          print: actions.print,
          snapshot: () => {
            setSnapshotMode(true);
            store.setStatus(S.note("Обведите кусок страницы — он уйдёт в буфер обмена картинкой"));
          },
          properties: actions.showProperties,
          cutAfter: (page) => {
            if (!store.state.busy) store.updateSession((s) => S.toggleCut(s, page + 1));
          },
          markSelection:
            store.session.mode === "annotate"
              ? (tool, strips) => {
                  store.updateSession((s) => A.markSelection(s, tool, strips));
                  if (strips.length > 0) globalThis.getSelection?.()?.removeAllRanges();
                }
              : undefined,
        },
        has: { snapshot: true, properties: true, search: false },
      }),
    [t, actions],
  );

  const pageTools = pageToolsOf(store, session, documents, revisions, stamps.submitText);
  const commentCount = comments.length;
  const closePanel = (name: keyof Panels) => () => setPanels((p) => ({ ...p, [name]: false }));
  const floating = (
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
            onClose={closePanel("search")}
          />
        </div>
      ) : null}
      {panels.comments ? (
        <div class="comments-wrap">
          <CommentsPanel
            items={comments}
            active={activeComment(session)}
            onPick={(item) => store.updateSession((s) => pickComment(s, item))}
            onEdit={(item, text) => store.updateSession((s) => rewriteComment(s, item, text))}
            onRemove={(item) => store.updateSession((s) => removeComment(s, item))}
            onDone={(item, done) => store.updateSession((s) => markCommentDone(s, item, done))}
            onClose={closePanel("comments")}
          />
        </div>
      ) : null}
      {panels.form && session.mode === "annotate" ? (
        <div class="object-panel-wrap">
          <FormPanel
            fields={panelFields}
            fills={session.fills}
            onChange={(name, value) => store.updateSession((s) => S.setFieldFill(s, name, value))}
            onReveal={(field) => {
              const at = toFirstDocument(field.page);
              if (at >= 0) actions.setCurrent(at);
            }}
            onClose={closePanel("form")}
          />
        </div>
      ) : null}
    </>
  );
  const newest = session.history.undoStack[session.history.undoStack.length - 1];
  const opening = state.busy || props.startPending || (props.droppedPaths?.length ?? 0) > 0;

  let main;
  if (empty) {
    main =
      opening && !session.errorText ? (
        <div class="drop">
          <p class="drop-hint">{t("Открываю файл…")}</p>
        </div>
      ) : (
        <StartScreen
          busy={state.busy}
          recent={recent}
          onPick={() => actions.pickAndOpen("replace")}
          onSample={actions.openSample}
          onBatch={() => setBatchOpen(true)}
          onOpenRecent={actions.openPath}
          onForgetRecent={(identity) => {
            forgetRecent(identity);
            setRecent(readRecent());
          }}
        />
      );
  } else if (session.mode === "composer") {
    main = (
      <div class="stage composer">
        <PageGrid
          plan={plan}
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
  } else {
    main = (
      <ReaderStage
        plan={plan}
        documents={documents}
        handles={handles}
        renderer={store.renderer}
        current={session.current}
        onCurrentChange={actions.setCurrent}
        startPage={state.startPage}
        scrollMemo={store.scrollMemo}
        zoom={zoom}
        onScaleChange={(scale) => (shownScale.current = scale)}
        onZoomStep={actions.zoomStep}
        revisions={revisions}
        editable={session.mode === "annotate" || session.mode === "edit"}
        readable={session.mode === "reader" || (session.mode === "annotate" && session.tool === null)}
        hits={pageHits.hits}
        activeHit={pageHits.activeHit}
        onFollowLink={actions.followLink}
        snapshotMode={snapshotMode}
        onSnapshot={(index, area) => {
          setSnapshotMode(false);
          void snapshotPageArea(store, index, area);
        }}
        sidebarShown={prefs.sidebar.shown}
        singlePage={singlePage}
        sidebarMode={prefs.sidebar.mode}
        onSidebarMode={(mode) => prefs.setSidebar({ mode })}
        onHideSidebar={() => prefs.setSidebar({ shown: false })}
        onShowSidebar={() => {
          prefs.setSidebar({ shown: true });
          setSinglePage(false);
        }}
        pageLayout={prefs.sidebar.layout}
        onPageLayout={(layout) => prefs.setSidebar({ layout })}
        sidebarWidth={prefs.sidebarWidth}
        onSidebarWidth={prefs.setSidebarWidth}
        counts={{ outline: queries.outline.length, notes: marks.length }}
        outline={queries.outline}
        outlineToPlan={toFirstDocument}
        marks={marks}
        activeMark={activeMark(session)}
        onPickMark={(item) => store.updateSession((s) => pickMark(s, item))}
        panels={
          <>
            {floating}
            {edit.panels}
          </>
        }
        contextMenu={contextMenu}
        tools={pageTools}
        sheetOverlay={(index, paper) =>
          stamps.overlay(index, paper, session.mode === "annotate" || session.mode === "edit")
        }
        layer={edit.layer}
      />
    );
  }

  // The crop dialog measures its millimetres on the current page as shown, turned by its plan rotation.
  const currentShown = S.shownSize(plan[session.current], documents);
  const prompt = state.passwordPrompt;
  return (
    <div class="app">
      <ProgressVeil label={state.busy ? state.busyLabel : null} />
      <Notices
        signatures={!signaturesSeen && session.mode !== "reader" ? queries.signatures.length : 0}
        onDismissSignatures={() => setSignaturesSeen(true)}
        formOrder={formOrderWarning(queries.fields, plan)}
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
        commentCount={commentCount}
        shortcutsOpen={panels.shortcuts}
        settingsOpen={panels.settings}
        rotateDisabled={session.mode === "composer" && session.selection.length === 0}
        onOpen={() => void actions.openInNewTab()}
        onNew={props.onNewBlankTab}
        onSave={() => void actions.save()}
        onRevert={actions.revert}
        onUndo={actions.undo}
        onRedo={actions.redo}
        onSearch={() => setPanels((p) => ({ ...p, search: !p.search, comments: false }))}
        onComments={() => setPanels((p) => ({ ...p, comments: !p.comments, search: false }))}
        onRotate={actions.rotate}
        onPrint={actions.print}
        onShortcuts={() => setPanels((p) => ({ ...p, shortcuts: !p.shortcuts }))}
        onSettings={() => setPanels((p) => ({ ...p, settings: !p.settings }))}
      />
      {props.tabsSlot}
      {!empty ? (
        <Toolbar
          mode={session.mode}
          onMode={actions.switchMode}
          busy={state.busy}
          selected={session.selection.length}
          pageCount={plan.length}
          onDuplicate={() => store.updateSession(S.duplicateSelectedPages)}
          onKeep={() => store.updateSession(S.keepSelectedPages)}
          onDelete={() => store.updateSession(S.deleteSelectedPages)}
          onAppend={() => actions.pickAndOpen("append")}
          onBatch={() => setBatchOpen(true)}
          extraTools={
            <>
              {edit.tools}
              {session.mode === "annotate" ? (
              <>
                <AnnotateToolButtons
                  tool={session.tool}
                  shapeKind={session.shapeKind}
                  onChoose={(tool) => {
                    store.updateSession((s) => A.chooseTool(s, tool));
                    stamps.closePanel();
                  }}
                />
                <span class="bar-sep" />
                <SignatureLibraryButton active={stamps.panelOpen || session.pendingSignature !== null} onToggle={stamps.openPanel} />
                {queries.fields.length > 0 ? (
                  <button
                    type="button"
                    class={panels.form ? "icon active" : "icon"}
                    title={t("Заполнить поля анкеты или бланка")}
                    onClick={() => {
                      setPanels((p) => ({ ...p, form: !p.form }));
                      store.updateSession((x) => ({ ...x, tool: null, textDraft: null }));
                    }}
                  >
                    <Icon name="form" />
                    <span>{t("Форма")}</span>
                  </button>
                ) : null}
              </>
            ) : null}
            </>
          }
          numberingSet={session.numbering !== null}
          cropSet={session.crop !== null}
          watermarkSet={stamps.watermarkSet}
          onNumbering={() => setPageDialog("numbering")}
          onCrop={() => setPageDialog("crop")}
          onWatermark={stamps.openWatermark}
        />
      ) : null}
      {!empty && session.mode === "annotate" ? (
        <ToolSettings {...settingsPropsOf(store, session, (id) => state.signatures.some((s) => s.id === id && s.hidden))} />
      ) : null}
      {stamps.dialogs}
      {batchOpen && props.engine ? (
        <div class="overlay" role="dialog" aria-modal="true" aria-label={t("Пакетная обработка")}>
          <BatchPanel
            engine={props.engine}
            signatures={state.signatures.filter((s) => !s.hidden)}
            pickFiles={props.pickFiles}
            pickSaveDir={props.pickSaveDir}
            pickSavePath={props.pickSavePath}
            onOpenResult={(path) => props.onOpenInNewTab([path])}
            onClose={() => setBatchOpen(false)}
          />
        </div>
      ) : null}
      {prompt ? (
        <PasswordForm
          wrong={prompt.wrong}
          busy={state.busy}
          name={fileNameOf(prompt.input.path)}
          onSubmit={(password) => store.answerPassword(password)}
          onCancel={() => store.cancelPasswordPrompt()}
        />
      ) : null}
      <PreviewContext.Provider value={{ numbering: session.numbering, crop: session.crop }}>
        <main class="main">{main}</main>
      </PreviewContext.Provider>
      {panels.properties && !empty ? (
        <PropertiesDialog
          label={documents.get(firstSource ?? -1)?.label ?? ""}
          byteLen={documents.get(firstSource ?? -1)?.byteLen ?? 0}
          pageCount={plan.length}
          pageSizePt={currentPageSize(plan[session.current], documents)}
          meta={properties.meta}
          hasText={properties.hasText}
          signatures={queries.signatures.length}
          fields={queries.fields.length}
          onClose={closePanel("properties")}
        />
      ) : null}
      {panels.shortcuts ? <ShortcutsDialog onClose={closePanel("shortcuts")} /> : null}
      {panels.settings ? (
        <SettingsDialog
          theme={prefs.theme}
          onTheme={prefs.setTheme}
          density={prefs.density}
          onDensity={prefs.setDensity}
          rememberRecent={rememberRecent}
          onRememberRecent={(on) => {
            setRemember(on);
            setRememberRecent(on);
            setRecent(on ? readRecent() : []);
          }}
          lang={lang}
          onLang={chooseLang}
          onClose={closePanel("settings")}
          version={props.version}
          autoUpdate={props.autoUpdate}
          onAutoUpdate={props.onAutoUpdate}
          onCheckUpdates={props.onCheckUpdates}
          updateStatus={props.updateStatus}
        />
      ) : null}
      {pageDialog === "crop" && !empty ? (
        <DialogOverlay label={t("Обрезка полей")} onClose={() => setPageDialog(null)}>
          <CropDialog
            pageCount={plan.length}
            widthPt={currentShown.width}
            heightPt={currentShown.height}
            value={session.crop}
            onChange={(crop) => store.updateSession((s) => setCrop(s, crop))}
            onClose={() => setPageDialog(null)}
          />
        </DialogOverlay>
      ) : null}
      {pageDialog === "numbering" && !empty ? (
        <DialogOverlay label={t("Нумерация листов")} onClose={() => setPageDialog(null)}>
          <NumberingDialog
            pageCount={plan.length}
            value={session.numbering}
            onChange={(numbering) => store.updateSession((s) => setNumbering(s, numbering))}
            onClose={() => setPageDialog(null)}
          />
        </DialogOverlay>
      ) : null}
      <StatusBar
        errorText={session.errorText === null ? null : t(session.errorText)}
        statusText={noteText(t, session.statusNote)}
        navigation={plan.length > 0 && session.mode !== "composer"}
        current={session.current}
        pageCount={plan.length}
        zoom={zoom}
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
