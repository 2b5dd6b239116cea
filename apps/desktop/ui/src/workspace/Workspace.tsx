// One document tab: the header, the tool row, the stage with its side column and page column, the status bar
// and the keyboard. The session's state lives in the workspace store; the actions live in their own modules.

import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { LinkTarget } from "../engine/types";
import { modifierLabel } from "../foundation/keys";
import type { RecentEntry } from "../foundation/recent";
import { forgetRecent, placeKey, placeOf, readRecent, rememberPlace } from "../foundation/recent";
import { PRODUCT } from "../foundation/product";
import { useT } from "../i18n/lang_context";
import { hasTextSelection, selectPageText } from "../page/TextLayer";
import type { Zoom } from "../page/zoom";
import { toggleFit, zoomStep } from "../page/zoom";
import { SIGNED_REWRITE_WARNING } from "../saving/signed_save";
import { countsText, noteText, titleOf } from "./bar_texts";
import { revisionsByPosition } from "./content";
import type { ContextCapture } from "./context_menu";
import { pageContextMenu } from "./context_menu";
import { redoWorkspace, revertWorkspace, undoWorkspace } from "./history_actions";
import { Notices } from "./Notices";
import { openBlankDocument, openInWorkspace, openPaths, openSampleDocument, pickAndOpen } from "./opening";
import { copyText, followLink, selectCurrentPageText, snapshotPageArea } from "./page_actions";
import { PasswordForm } from "./PasswordForm";
import { ProgressVeil } from "./ProgressVeil";
import { ReaderStage } from "./ReaderStage";
import { removeCallout, removeDrawing } from "./record_removal";
import { printWorkspace, saveWorkspace } from "./save_workspace";
import type { Mode } from "./session";
import * as S from "./session";
import type { KeyAction } from "./shortcuts";
import { shortcutFor } from "./shortcuts";
import { BatchPanel } from "../saving/BatchPanel";
import { StartScreen } from "./StartScreen";
import { StatusBar } from "./StatusBar";
import { Toolbar } from "./Toolbar";
import { formOrderWarning, useDocumentQueries } from "./use_document_queries";
import { useLayoutPrefs } from "./use_layout_prefs";
import { useWorkspaceStore } from "./use_workspace_store";
import { WorkspaceHead } from "./WorkspaceHead";
import type { WorkspaceProps } from "./workspace_props";
import { WorkspaceStore } from "./workspace_store";

interface Panels {
  search: boolean;
  comments: boolean;
  shortcuts: boolean;
  settings: boolean;
  properties: boolean;
}

const CLOSED: Panels = { search: false, comments: false, shortcuts: false, settings: false, properties: false };

function isField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("input, textarea, select")) return true;
  return target instanceof HTMLElement && target.isContentEditable;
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
  const [signaturesSeen, setSignaturesSeen] = useState(false);
  const [recent, setRecent] = useState<RecentEntry[]>([]);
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
      openPath: (path: string) => void openInWorkspace(store, engine(), { kind: "path", path }, "replace"),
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
    };
  }, [store]);

  useEffect(() => {
    if (props.startBlank) void openBlankDocument(store, props.engine);
    else if (props.droppedPaths && props.droppedPaths.length > 0) {
      void openPaths(store, props.engine, props.droppedPaths, "replace");
    }
    return () => store.dispose();
  }, []);

  // Title, unsaved state and the save the close guard may call.
  const labels = useMemo(() => [...documents.values()].map((info) => info.label), [documents]);
  // Every tab names itself in the tab strip; the strip passes the shown tab's title on to the window.
  useEffect(() => {
    props.onTitleChange(titleOf(labels, session.dirty, PRODUCT));
  }, [props.active, labels, session.dirty]);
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
        return undefined;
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
        return undefined;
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
      case "closeSignaturePanel":
        return undefined;
      case "clearTool":
        return store.updateSession((x) => ({ ...x, tool: null }));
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
  const keys = useRef({ runKey, panels, snapshotMode });
  keys.current = { runKey, panels, snapshotMode };

  useEffect(() => {
    if (!props.active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const { runKey: run, panels: open, snapshotMode: snapping } = keys.current;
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
        selectedObject: false,
        selectedStamp: s.selectedStamp !== null,
        selectedCover: s.selectedMarkup !== null,
        snapshotMode: snapping,
        propertiesOpen: open.properties,
        shortcutsOpen: open.shortcuts,
        textDraft: false,
        signaturePanelOpen: false,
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
          findText: () => setPanels((p) => ({ ...p, search: true, comments: false })),
          print: actions.print,
          snapshot: () => {
            setSnapshotMode(true);
            store.setStatus(S.note("Обведите кусок страницы — он уйдёт в буфер обмена картинкой"));
          },
          properties: () => undefined,
          cutAfter: (page) => {
            if (!store.state.busy) store.updateSession((s) => S.toggleCut(s, page + 1));
          },
        },
        has: { snapshot: true, properties: false, search: false },
      }),
    [t, actions],
  );

  const commentCount =
    session.annotations.filter((a) => a.kind === "note" || a.contents.trim() !== "").length + session.callouts.length;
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
    main = <div class="stage composer" />;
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
        hits={[]}
        activeHit={null}
        onFollowLink={actions.followLink}
        snapshotMode={snapshotMode}
        onSnapshot={(index, area) => {
          setSnapshotMode(false);
          void snapshotPageArea(store, index, area);
        }}
        sidebarShown={prefs.sidebar.shown}
        singlePage={singlePage}
        sidebarMode="thumbs"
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
        counts={{
          outline: queries.outline.length,
          notes: session.annotations.length + session.callouts.length + session.markups.length + session.drawings.length,
        }}
        contextMenu={contextMenu}
      />
    );
  }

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
        />
      ) : null}
      {batchOpen && props.engine ? (
        <div class="overlay" role="dialog" aria-modal="true" aria-label={t("Пакетная обработка")}>
          <BatchPanel
            engine={props.engine}
            signatures={[]}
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
          onSubmit={(password) => void openInWorkspace(store, props.engine, prompt.input, prompt.mode, password)}
          onCancel={() => store.update((s) => ({ ...s, passwordPrompt: null }))}
        />
      ) : null}
      <main class="main">{main}</main>
      <StatusBar
        errorText={session.errorText}
        statusText={noteText(t, session.statusNote)}
        navigation={!empty && session.mode !== "composer"}
        current={session.current}
        pageCount={plan.length}
        zoom={zoom}
        counts={empty ? null : countsText(t, { session, hiddenSignatures: new Set() })}
        onGo={actions.setCurrent}
        onZoomStep={actions.zoomStep}
        onZoomToggle={() => setZoom(toggleFit)}
      />
    </div>
  );
}
