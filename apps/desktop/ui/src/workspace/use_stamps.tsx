// The stamps of one tab wired to its store: saved signatures at start, the signature panel, the watermark
// dialog, text stamps from the text tool's draft, and the sheet overlay of the page column.

import type { ComponentChildren } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { engineErrorLine } from "../engine/errors";
import type { NativeEngine } from "../engine/native_engine";
import type { SignatureFileStore } from "../engine/signature_store";
import { toolColor } from "../session/annotate_tools";
import { addHiddenPicture, addSignatureFromFile, forgetSignature, loadSavedSignatures, releaseUnusedPictures } from "../signatures/signature_library";
import { SignaturePanel } from "../signatures/SignaturePanel";
import { textToImage, WATERMARK_TEXT_PT } from "../signatures/text_image";
import type { TabSignature } from "../session/records";
import * as S from "../session/session";
import type { WorkspaceStore } from "../session/workspace_store";
import { applyWatermark, choosePendingSignature, editStampText, placeTextStamp, removeWatermark, TURNED, turnStamp } from "../stamps/stamp_session";
import type { StampLayerProps } from "../stamps/StampLayer";
import { StampSheet } from "../stamps/StampSheet";
import { coveredByWatermark, currentWatermark } from "../stamps/watermark";
import { WatermarkDialog } from "../stamps/WatermarkDialog";

export interface StampsWiring {
  /** The tab's signature images by id, for drawing stamps. */
  images: ReadonlyMap<number, TabSignature>;
  /** The waiting signature placed centred on a page fraction of a plan position. */
  place: (position: number, x: number, y: number) => void;
  /** Selecting, moving and resizing a placed stamp; each drag is one undo step. */
  gestures: Pick<StampLayerProps, "onSelect" | "onMove" | "onResize" | "onDragEnd">;
  /** The stamps of one page sheet, drawn over it. */
  overlay: (index: number, paper: { width: number; height: number }, editable: boolean) => ComponentChildren;
  dialogs: ComponentChildren;
  panelOpen: boolean;
  openPanel: () => void;
  closePanel: () => void;
  openWatermark: () => void;
  watermarkSet: boolean;
  /** The text tool's draft, or a text stamp's rewriting, made into a text stamp. */
  submitText: (text: string, sizePt: number) => void;
}

/** The waiting signature placed at a page fraction of plan position `position`, centred on it. */
export function placePending(store: WorkspaceStore, byId: ReadonlyMap<number, TabSignature>, position: number, x: number, y: number): void {
  const id = store.session.pendingSignature;
  const image = id !== null ? byId.get(id) : undefined;
  if (image) store.updateSession((s) => S.placePendingSignature(s, store.state.documents, image, position, x, y));
}

export function useStamps(store: WorkspaceStore, engine: NativeEngine | null, files: SignatureFileStore | null): StampsWiring {
  const { session, documents, signatures } = store.state;
  const [panelOpen, setPanelOpen] = useState(false);
  const [watermarkOpen, setWatermarkOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const live = useRef({ engine, files });
  live.current = { engine, files };

  useEffect(() => {
    if (engine && files) void loadSavedSignatures(store, engine, files);
  }, []);

  // Hidden pictures nothing can bring back leave the back end's library.
  useEffect(() => {
    if (engine) releaseUnusedPictures(store, engine);
  }, [session.stamps, session.history]);

  const byId = useMemo(() => new Map(signatures.map((s) => [s.id, s])), [signatures]);

  // Pages appended or duplicated after the watermark was laid get it too, as part of that change.
  useEffect(() => {
    const covered = coveredByWatermark(session.stamps, session.plan, documents, (id) => byId.get(id));
    if (covered !== session.stamps) store.updateSession((s) => ({ ...s, stamps: [...covered] }));
  }, [session.plan, session.stamps, documents, byId]);

  const watermark = currentWatermark(session.stamps);

  const submitText = async (text: string, sizePt: number) => {
    const at = store.session.textDraft;
    const color = toolColor(store.session.toolColors, "text");
    store.updateSession((s) => (s.textDraft ? { ...s, textDraft: null } : s));
    const e = live.current.engine;
    if (!at || !e || text.trim() === "") return;
    try {
      const entry = await addHiddenPicture(store, e, textToImage(text, sizePt, color));
      store.updateSession((s) => placeTextStamp(s, store.state.documents, at, entry.id, entry, { value: text, sizePt, color }));
    } catch (failure) {
      store.setError(engineErrorLine(failure));
    }
  };

  const apply = async (settings: Parameters<typeof applyWatermark>[4]) => {
    const e = live.current.engine;
    if (!e) return;
    setBusy(true);
    try {
      // The busy label shows before the large picture is drawn and sent.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const entry = await addHiddenPicture(store, e, textToImage(settings.text, WATERMARK_TEXT_PT, settings.color));
      store.updateSession((s) => applyWatermark(s, store.state.documents, entry.id, entry, settings));
      setWatermarkOpen(false);
    } catch (failure) {
      store.setError(engineErrorLine(failure));
    } finally {
      setBusy(false);
    }
  };

  const gestures: StampsWiring["gestures"] = {
    onSelect: (i) => store.updateSession((s) => S.selectStamp(s, i)),
    onMove: (i, x, y) => store.updateSession((s) => S.moveStamp(S.startGesture(s), i, x, y)),
    onResize: (i, w) => store.updateSession((s) => S.resizeStamp(S.startGesture(s), i, w)),
    onDragEnd: (kind) => store.updateSession((s) => S.finishGesture(s, kind === "move" ? "Штамп передвинут" : "Изменение")),
  };

  const overlay = (index: number, paper: { width: number; height: number }, editable: boolean) => (
    <StampSheet
      index={index}
      paper={paper}
      stamps={session.stamps}
      signatures={byId}
      selected={session.selectedStamp}
      catching={editable && session.pendingSignature !== null}
      onPlace={(position, x, y) => placePending(store, byId, position, x, y)}
      onSelect={(i) => editable && gestures.onSelect(i)}
      onMove={(i, x, y) => editable && gestures.onMove(i, x, y)}
      onResize={(i, w) => editable && gestures.onResize(i, w)}
      onDragEnd={gestures.onDragEnd}
      onEditText={(i) => editable && store.updateSession((s) => ({ ...s, textDraft: editStampText(s, i) ?? s.textDraft }))}
      onRotate={editable ? (i, d) => store.updateSession((s) => turnStamp(s, i, d)) : undefined}
      onRotateStart={() => store.updateSession(S.startGesture)}
      onRotateEnd={() => store.updateSession((s) => S.finishGesture(s, TURNED))}
      draft={session.textDraft?.stamp !== undefined ? session.textDraft : null}
      textColor={toolColor(session.toolColors, "text")}
      onSubmitText={(text, sizePt) => void submitText(text, sizePt)}
      onCancelText={() => store.updateSession((s) => ({ ...s, textDraft: null }))}
    />
  );

  const dialogs = (
    <>
      {panelOpen ? (
        <SignaturePanel
          hasEngine={engine !== null}
          signatures={signatures.filter((s) => !s.hidden)}
          active={session.pendingSignature}
          onAdd={async (file) => {
            const e = live.current.engine;
            if (!e) return;
            try {
              await addSignatureFromFile(store, e, live.current.files, file);
              setPanelOpen(false);
            } catch (failure) {
              throw new Error(engineErrorLine(failure));
            }
          }}
          onRemove={(id) => live.current.engine && forgetSignature(store, live.current.engine, live.current.files, id)}
          onActivate={(id) => {
            store.updateSession((s) => choosePendingSignature(s, id));
            if (id !== null) {
              store.updateSession((s) => ({ ...s, textDraft: null }));
              setPanelOpen(false);
            }
          }}
          onClose={() => setPanelOpen(false)}
        />
      ) : null}
      {watermarkOpen ? (
        <WatermarkDialog
          value={watermark?.settings ?? null}
          busy={busy}
          onApply={(settings) => void apply(settings)}
          onRemove={() => {
            store.updateSession(removeWatermark);
            setWatermarkOpen(false);
          }}
          onClose={() => setWatermarkOpen(false)}
        />
      ) : null}
    </>
  );

  return {
    images: byId,
    place: (position, x, y) => placePending(store, byId, position, x, y),
    gestures,
    overlay,
    dialogs,
    panelOpen,
    openPanel: () => setPanelOpen((open) => !open),
    closePanel: () => setPanelOpen(false),
    openWatermark: () => setWatermarkOpen(true),
    watermarkSet: watermark !== null,
    submitText: (text, sizePt) => void submitText(text, sizePt),
  };
}
