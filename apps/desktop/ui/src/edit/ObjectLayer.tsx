// The object layer over a page sheet in edit mode: hover and selection boxes, the frame with eight handles,
// and the move and resize gestures with their snap guides.

import { useRef, useState } from "preact/hooks";
import type { Box as SheetBox, MarkPlace } from "../page/page_geometry";
import { useT } from "../i18n/lang_context";
import { hitTest, unpickable } from "./hit_test";
import type { Handle } from "./layer_geometry";
import { HANDLES, MIN_SIZE_PT, fromSheet, pageDelta, pxPerPt, resizeOnSheet, sheetTargets, toSheet } from "./layer_geometry";
import type { Box, ObjectGroup } from "./objects";
import { kindName } from "./objects";
import type { Guide } from "./snapping";
import { snapBox, snapGuides } from "./snapping";

export interface ObjectLayerProps {
  groups: readonly ObjectGroup[];
  place: MarkPlace;
  selected: number | null;
  hidden: ReadonlySet<number>;
  onSelect: (first: number | null) => void;
  onMove: (first: number, dx: number, dy: number) => void;
  onTransform: (first: number, x: number, y: number, width: number, height: number) => void;
}

interface Drag {
  group: ObjectGroup;
  handle: Handle | null;
  startX: number;
  startY: number;
  box: Box;
  sheet: SheetBox;
  moved: boolean;
}

interface Preview {
  first: number;
  sheet: SheetBox;
  box?: Box;
  guides: Array<{ line: Box }>;
}

const boxStyle = (b: SheetBox) => ({ left: `${b.left}px`, top: `${b.top}px`, width: `${b.width}px`, height: `${b.height}px` });
const boxOf = (g: Box): Box => ({ x: g.x, y: g.y, width: g.width, height: g.height });

function guideLines(guides: { x: Guide | null; y: Guide | null }, W: number, H: number): Array<{ line: Box }> {
  const out: Array<{ line: Box }> = [];
  if (guides.x) out.push({ line: { x: guides.x.at, y: 0, width: 0, height: H } });
  if (guides.y) out.push({ line: { x: 0, y: guides.y.at, width: W, height: 0 } });
  return out;
}

export function ObjectLayer(props: ObjectLayerProps) {
  const t = useT();
  const { groups, place } = props;
  const W = place.unturnedWidthPt;
  const H = place.unturnedHeightPt;
  const ref = useRef<HTMLDivElement>(null);
  // The pointer's last place over the layer (layer px), taken once a frame; the hovered group is found from
  // it at each render, so the hover also follows a list that arrives while the pointer rests.
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);
  const latest = useRef<{ x: number; y: number } | null>(null);
  const [preview, setPreviewState] = useState<Preview | null>(null);
  const previewRef = useRef<Preview | null>(null);
  const setPreview = (next: Preview | null) => {
    previewRef.current = next;
    setPreviewState(next);
  };
  const drag = useRef<Drag | null>(null);
  const frame = useRef<number | null>(null);
  const sheets = groups.map((g) => toSheet(g, place));
  const hitBoxes = sheets.map((b) => ({ x: b.left, y: b.top, width: b.width, height: b.height }));

  const local = (event: PointerEvent) => {
    const rect = ref.current!.getBoundingClientRect();
    return { x: event.clientX - rect.left, y: event.clientY - rect.top };
  };
  const selectedAt = props.selected === null ? -1 : groups.findIndex((g) => g.members[0] === props.selected);
  const pickAt = (point: { x: number; y: number }) => {
    const at = hitTest(groups, hitBoxes, point, W, H, selectedAt < 0 ? null : selectedAt);
    return at === null ? null : groups[at]!;
  };
  const pick = (event: PointerEvent) => pickAt(local(event));
  const hovered = pointer ? pickAt(pointer) : null;
  const hover = hovered ? hovered.members[0]! : null;

  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0) return;
    const handle = ((event.target as Element).closest?.("[data-handle]")?.getAttribute("data-handle") ?? null) as Handle | null;
    const selected = props.selected !== null ? groups.find((g) => g.members[0] === props.selected) : undefined;
    const group = handle && selected ? selected : pick(event);
    if (!group) {
      props.onSelect(null);
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (group.members[0] !== props.selected) props.onSelect(group.members[0]!);
    ref.current?.setPointerCapture?.(event.pointerId);
    drag.current = {
      group,
      handle,
      startX: event.clientX,
      startY: event.clientY,
      box: boxOf(group),
      sheet: toSheet(group, place),
      moved: false,
    };
  };

  const onPointerMove = (event: PointerEvent) => {
    const d = drag.current;
    if (!d) {
      latest.current = local(event);
      if (frame.current !== null) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = null;
        setPointer(latest.current);
      });
      return;
    }
    const dxPx = event.clientX - d.startX;
    const dyPx = event.clientY - d.startY;
    if (!d.moved && Math.abs(dxPx) < 1 && Math.abs(dyPx) < 1) return;
    d.moved = true;
    const others = groups.filter((g) => g !== d.group && !unpickable(g, W, H));
    if (d.handle === null) {
      const delta = pageDelta(dxPx, dyPx, place);
      const moved = { ...d.box, x: d.box.x + delta.dx, y: d.box.y + delta.dy };
      const snapped = event.altKey ? { box: moved, guides: { x: null, y: null } } : snapBox(moved, snapGuides(moved, others, W, H), pxPerPt(place));
      setPreview({ first: d.group.members[0]!, sheet: toSheet(snapped.box, place), box: snapped.box, guides: guideLines(snapped.guides, W, H) });
      return;
    }
    const min = Math.max(MIN_SIZE_PT * pxPerPt(place), 1);
    const targets = sheetTargets(others.map((g) => toSheet(g, place)), place.width, place.height);
    const sheet = resizeOnSheet(d.sheet, d.handle, dxPx, dyPx, min, targets, event.altKey);
    setPreview({ first: d.group.members[0]!, sheet, guides: [] });
  };

  const onPointerUp = () => {
    const d = drag.current;
    drag.current = null;
    const p = previewRef.current;
    setPreview(null);
    if (!d || !d.moved || !p) return;
    if (d.handle === null && p.box) {
      const dx = p.box.x - d.box.x;
      const dy = p.box.y - d.box.y;
      if (Math.abs(dx) >= 0.01 || Math.abs(dy) >= 0.01) props.onMove(d.group.members[0]!, dx, dy);
      return;
    }
    const s = d.sheet;
    const changed =
      Math.abs(p.sheet.left - s.left) >= 0.5 ||
      Math.abs(p.sheet.top - s.top) >= 0.5 ||
      Math.abs(p.sheet.left + p.sheet.width - s.left - s.width) >= 0.5 ||
      Math.abs(p.sheet.top + p.sheet.height - s.top - s.height) >= 0.5;
    if (!changed) return;
    const box = fromSheet(p.sheet, place);
    props.onTransform(d.group.members[0]!, box.x, box.y, box.width, box.height);
  };

  const shown = groups.flatMap((g, i) => {
    const first = g.members[0]!;
    const isHidden = g.members.every((m) => props.hidden.has(m));
    const classes = ["object-box"];
    if (first === props.selected) classes.push("selected");
    if (first === hover) classes.push("hover");
    if (isHidden) classes.push("hidden");
    if (classes.length === 1) return [];
    const sheet = preview && preview.first === first ? preview.sheet : sheets[i]!;
    if (sheet.width < 1 && sheet.height < 1) return [];
    const title = g.text !== "" ? g.text : t(kindName(g.kind));
    const framed = first === props.selected && !isHidden;
    return [
      <div key={first} class={classes.join(" ")} style={boxStyle(sheet)} title={title} data-first={first}>
        {framed ? (
          <div class="object-frame">
            {HANDLES.map((h) => (
              <span key={h} class={`object-handle ${h}`} data-handle={h} />
            ))}
          </div>
        ) : null}
      </div>,
    ];
  });

  return (
    <div
      ref={ref}
      class="object-layer"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onPointerLeave={() => {
        if (drag.current) return;
        latest.current = null;
        setPointer(null);
      }}
    >
      {shown}
      {preview?.guides.map(({ line }, i) => {
        const b = toSheet(line, place);
        const vertical = b.width < b.height;
        return (
          <div
            key={i}
            class={vertical ? "snap-guide vertical" : "snap-guide horizontal"}
            style={vertical ? { left: `${b.left}px`, top: "0", height: "100%" } : { top: `${b.top}px`, left: "0", width: "100%" }}
          />
        );
      })}
    </div>
  );
}
