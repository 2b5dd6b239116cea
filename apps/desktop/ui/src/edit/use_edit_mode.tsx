// Edit mode inside a Workspace: the page objects of each page, the edit toolbar entries, the object layer
// over each sheet, the element panel, the text panel and the picture placer, wired to the content actions.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { DocumentFont, FontEntry } from "../engine/types";
import type { NativeEngine } from "../engine/native_engine";
import { useT } from "../i18n/lang_context";
import type { PageLayer } from "../page/PageView";
import { undoWorkspace } from "../session/history_actions";
import { pageKey } from "../session/plan";
import { note } from "../session/session";
import type { WorkspaceStore } from "../session/workspace_store";
import type { EditContext } from "./content_actions";
import { commitContentEdit, hiddenOf, insertImage, insertText, refreshObjects, retypeGroup } from "./content_actions";
import type { EditStep } from "./edit_steps";
import { fillStep, hideStep, moveStep, replaceTextStep, resizeStep, restoreStep, strokeStep, transformStep } from "./edit_steps";
import type { PlacerSource } from "./ImagePlacer";
import { ImagePlacer } from "./ImagePlacer";
import { ObjectLayer } from "./ObjectLayer";
import type { ObjectGroup, PageObject } from "./objects";
import { ObjectPanel } from "./ObjectPanel";
import { PageObjects } from "./page_objects";
import { TextPanel } from "./TextPanel";
import { revisionOf } from "../session/content";

type Engine = Pick<NativeEngine, "systemFonts" | "loadFont" | "missingGlyphs">;

function useObjects(objects: PageObjects): number {
  const [tick, setTick] = useState(0);
  useEffect(() => objects.subscribe(() => setTick((n) => n + 1)), [objects]);
  return tick;
}

export function useEditMode(store: WorkspaceStore, engine: Engine | null, active: boolean) {
  const t = useT();
  const objects = useMemo(() => new PageObjects(), []);
  const ctx: EditContext = useMemo(() => ({ store, objects }), [store, objects]);
  useObjects(objects);
  const [systemFonts, setSystemFonts] = useState<FontEntry[]>([]);
  const [documentFonts, setDocumentFonts] = useState<DocumentFont[]>([]);
  const [repertoire, setRepertoire] = useState<Record<string, string>>({});
  const [textOpen, setTextOpen] = useState(false);
  const [panelClosed, setPanelClosed] = useState(false);
  const [picture, setPicture] = useState<PlacerSource | null>(null);
  const { session, handles, documents } = store.state;
  const first = handles.values().next().value ?? null;

  // Installed fonts are read once per engine, when edit mode is first entered.
  const fontsAsked = useRef<Engine | null>(null);
  useEffect(() => {
    if (!engine || !active || fontsAsked.current === engine) return;
    fontsAsked.current = engine;
    engine.systemFonts().then(setSystemFonts, () => undefined);
  }, [engine, active]);
  useEffect(() => {
    if (!active || !first) return;
    let stale = false;
    first.fontRepertoire(50).then((r) => !stale && setRepertoire(r), () => undefined);
    first.documentFonts(50).then((f) => !stale && setDocumentFonts(f), () => undefined);
    return () => {
      stale = true;
    };
  }, [active, first]);
  useEffect(() => {
    if (objects.errorText) store.setError(objects.errorText);
  }, [objects.errorText]);

  const sel = objects.selected;
  const selectedPosition = sel ? session.plan.findIndex((p) => pageKey(p) === sel.key) : -1;
  const at = selectedPosition >= 0 ? selectedPosition : session.current;
  const page = session.plan[at];
  const info = page ? documents.get(page.source)?.pages[page.pageIndex] : undefined;
  const size = info ? (info.rotationDeg % 180 !== 0 ? { W: info.heightPt, H: info.widthPt } : { W: info.widthPt, H: info.heightPt }) : { W: 595, H: 842 };
  const groups = sel ? objects.groups(sel.key, size.W, size.H) : [];
  const group = sel ? groups.find((g) => g.members.includes(sel.index)) ?? null : null;
  const hiddenSet = page ? hiddenOf(ctx, page) : new Set<number>();

  // The selected group's text members are asked for their text once per listing: an edit lists the page
  // afresh and brief, so the effect follows the listing as well as the selection.
  const listing = sel ? objects.list(sel.key)?.listing : undefined;
  useEffect(() => {
    if (!sel || !group || !page) return;
    const handle = handles.get(page.source);
    if (!handle) return;
    objects.loadDetails(sel.key, group, async (indices) => (await handle.objectsInfo(page.pageIndex, indices)) as unknown as PageObject[]);
  }, [sel?.key, group?.members.join(","), listing]);

  // A text line's brief listing lacks its text and paint; an edit made before they are read would be taken
  // back to the wrong ones.
  const members = sel ? (objects.list(sel.key)?.objects ?? []) : [];
  const reading = group !== null && members.some((o) => group.members.includes(o.index) && o.kind === "text" && o.text === undefined);

  const run = (make: (g: ObjectGroup, members: PageObject[]) => EditStep, needsRecord = false) => {
    if (!group || selectedPosition < 0 || store.state.busy || (needsRecord && reading)) return;
    const step = make(group, members);
    void commitContentEdit(ctx, selectedPosition, step).then((ok) => {
      if (ok && step.status) store.setStatus(note(step.status));
    });
  };
  const hideSelected = () => run((g) => hideStep(g, hiddenSet));

  const layer: PageLayer | undefined =
    session.mode === "edit"
      ? ({ index, page: shownPage, place }) => {
          const key = pageKey(shownPage);
          const handle = handles.get(shownPage.source);
          const revision = revisionOf(store.session.content, shownPage);
          if (handle && objects.list(key)?.revision !== revision) void refreshObjects(ctx, shownPage, handle);
          const pageGroups = objects.groups(key, place.unturnedWidthPt, place.unturnedHeightPt);
          const selectedHere = sel && sel.key === key ? (pageGroups.find((g) => g.members.includes(sel.index))?.members[0] ?? null) : null;
          const forGroup = (firstMember: number) => pageGroups.find((g) => g.members[0] === firstMember);
          const selectOn = (firstMember: number | null) => {
            objects.select(firstMember === null ? null : { key, index: firstMember });
            if (firstMember !== null) setPanelClosed(false);
            store.updateSession((s) => ({ ...s, current: index }));
          };
          return (
            <ObjectLayer
              groups={pageGroups}
              place={place}
              selected={selectedHere}
              hidden={hiddenOf(ctx, shownPage)}
              onSelect={selectOn}
              onMove={(firstMember, dx, dy) => {
                const g = forGroup(firstMember);
                if (g) void commitContentEdit(ctx, index, moveStep(g, dx, dy));
              }}
              onTransform={(firstMember, x, y, width, height) => {
                const g = forGroup(firstMember);
                if (g) void commitContentEdit(ctx, index, transformStep(g, objects.list(key)?.objects ?? [], x, y, width, height));
              }}
            />
          );
        }
      : undefined;

  const pickPicture = async (file: File | undefined) => {
    if (!file) return;
    try {
      const bitmap = await createImageBitmap(file);
      // An earlier pick that could not be read says so no longer.
      store.setError(null);
      setPicture({ bitmap, name: file.name });
    } catch {
      store.setError("Не удалось прочитать картинку");
    }
  };

  const tools =
    session.mode === "edit" ? (
      <>
        <label class="switch" title={t("Собирать отрезки чертежа в детали. Выключите, если склеилось лишнее")}>
          <input type="checkbox" checked={objects.contours} onChange={(e) => objects.setContours(e.currentTarget.checked)} />
          {t("Контуры")}
        </label>
        <button
          type="button"
          class={textOpen ? "active" : undefined}
          title={t("Набрать надпись настоящим текстом страницы")}
          onClick={() => {
            setTextOpen(!textOpen);
            objects.select(null);
          }}
        >
          {t("Надпись")}
        </button>
        <label class="button file-button" title={t("Вставить картинку в страницу")}>
          {t("Картинка")}
          <input
            type="file"
            accept="image/*"
            hidden
            onChange={(e) => {
              void pickPicture(e.currentTarget.files?.[0]);
              e.currentTarget.value = "";
            }}
          />
        </label>
      </>
    ) : null;

  const loadFont = (path: string) => (engine ? engine.loadFont(path) : Promise.reject(new Error("нет ядра")));
  const place = session.plan[session.current];
  const placeInfo = place ? documents.get(place.source)?.pages[place.pageIndex] : undefined;
  let panels = null;
  if (session.mode === "edit") {
    panels = (
      <>
        {textOpen ? (
          <TextPanel
            systemFonts={systemFonts}
            documentFonts={documentFonts}
            onLoadFont={loadFont}
            onCheck={(font, text) => (engine ? engine.missingGlyphs(font, text) : Promise.resolve(""))}
            onPlace={async (text, font, sizePt, color) => {
              const ok = await insertText(ctx, text, font, sizePt, color);
              if (ok) setTextOpen(false);
              return ok;
            }}
            onClose={() => setTextOpen(false)}
          />
        ) : group || !panelClosed ? (
          <ObjectPanel
            group={group}
            repertoire={repertoire}
            systemFonts={systemFonts}
            onLoadFont={loadFont}
            onRetype={(text, font) => retypeGroup(ctx, selectedPosition, group!, text, font)}
            hidden={group ? group.members.every((m) => hiddenSet.has(m)) : false}
            busy={store.state.busy}
            reading={reading}
            onSetText={(text) => run((g) => replaceTextStep(g, text, g.text), true)}
            onSetFill={(color, alpha) => run((g) => fillStep(g, color, alpha), true)}
            onSetStroke={(color, alpha, width) => run((g) => strokeStep(g, color, alpha, width), true)}
            onResize={(width, height) => run((g, members) => resizeStep(g, members, width, height))}
            onMoveTo={(x, y) => run((g) => moveStep(g, x - g.x, y - g.y))}
            onHide={hideSelected}
            onRestore={() => run((g) => restoreStep(g, hiddenSet))}
            onUndo={() => void undoWorkspace(store)}
            canUndo={session.history.undoStack.length > 0}
            onClose={() => {
              objects.select(null);
              setPanelClosed(true);
            }}
          />
        ) : null}
        {picture ? (
          <ImagePlacer
            source={picture}
            pageWidthPt={placeInfo?.widthPt ?? 595}
            pageHeightPt={placeInfo?.heightPt ?? 842}
            onPlace={(image, width, height) => {
              setPicture(null);
              void insertImage(ctx, image, width, height);
            }}
            onCancel={() => setPicture(null)}
          />
        ) : null}
      </>
    );
  }
  return { tools, layer, panels, selectedObject: group !== null, hideSelected };
}
