// The colour picker: a code field, a saturation and value field, a hue strip, numeric fields, the tool's
// palette and the four colour fans with their search.

import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { Color } from "../engine/types";
import { useT } from "../i18n/lang_context";
import { hsvToRgb, rgbToHsv, sameColor, вHex, изHex } from "./colors";
import { colorName, fanById, searchFan, ВЕЕРА } from "./fans";
import { digitsTyping, rangeCommit } from "./fields";
import { NumberField } from "./NumberField";
import type { Anchor } from "./picker_place";
import { PICKER_WIDTH, placePicker } from "./picker_place";

export interface ColorPickerProps {
  anchor: Anchor;
  color: Color;
  palette: readonly Color[];
  /** A colour chosen: a click, a typed value, or the colour at the release of a drag. */
  onPick: (color: Color) => void;
  /** The colour under the pointer while a drag in the field or the hue strip goes on; the release picks. */
  onPreview?: (color: Color) => void;
  onClose: () => void;
}

const SV_WIDTH = 216;
const SV_HEIGHT = 130;
const HUE_HEIGHT = 14;

export function ColorPicker(props: ColorPickerProps) {
  const t = useT();
  const popRef = useRef<HTMLDivElement>(null);
  const svRef = useRef<HTMLCanvasElement>(null);
  const hueRef = useRef<HTMLCanvasElement>(null);
  const [fan, setFan] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [typed, setTyped] = useState<string | null>(null);
  const [hue, setHue] = useState(() => rgbToHsv(props.color).h);
  const [place, setPlace] = useState(() => placePicker(props.anchor, { width: window.innerWidth, height: window.innerHeight }));
  // The colour of a drag under way: shown here and previewed, picked once at the release.
  const [dragged, setDragged] = useState<Color | null>(null);
  const draggedRef = useRef<Color | null>(null);
  const live = useRef(props);
  live.current = props;

  const shown = dragged ?? props.color;
  const hsv = rgbToHsv(shown);
  const hex = вHex(shown);
  // Picks that do not keep the hue re-derive it from the colour.
  const pick = (color: Color, keepHue = false) => {
    if (!keepHue) setHue(rgbToHsv(color).h);
    live.current.onPick(color);
  };

  // Outside presses and Escape close it, heard before any other handler.
  useEffect(() => {
    const press = (event: PointerEvent) => {
      if (popRef.current && event.target instanceof Node && !popRef.current.contains(event.target)) live.current.onClose();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      live.current.onClose();
    };
    window.addEventListener("pointerdown", press, true);
    window.addEventListener("keydown", key, true);
    return () => {
      window.removeEventListener("pointerdown", press, true);
      window.removeEventListener("keydown", key, true);
    };
  }, []);

  useLayoutEffect(() => {
    const height = popRef.current?.offsetHeight || undefined;
    setPlace(placePicker(props.anchor, { width: window.innerWidth, height: window.innerHeight }, height));
  }, [fan, props.anchor.left, props.anchor.top]);

  useEffect(() => {
    const ctx = svRef.current?.getContext("2d");
    if (ctx) {
      ctx.fillStyle = вHex(hsvToRgb({ h: hue, s: 1, v: 1 }));
      ctx.fillRect(0, 0, SV_WIDTH, SV_HEIGHT);
      const white = ctx.createLinearGradient(0, 0, SV_WIDTH, 0);
      white.addColorStop(0, "rgba(255,255,255,1)");
      white.addColorStop(1, "rgba(255,255,255,0)");
      ctx.fillStyle = white;
      ctx.fillRect(0, 0, SV_WIDTH, SV_HEIGHT);
      const black = ctx.createLinearGradient(0, 0, 0, SV_HEIGHT);
      black.addColorStop(0, "rgba(0,0,0,0)");
      black.addColorStop(1, "rgba(0,0,0,1)");
      ctx.fillStyle = black;
      ctx.fillRect(0, 0, SV_WIDTH, SV_HEIGHT);
    }
  }, [hue]);
  useEffect(() => {
    const ctx = hueRef.current?.getContext("2d");
    if (!ctx) return;
    const strip = ctx.createLinearGradient(0, 0, SV_WIDTH, 0);
    for (let h = 0; h <= 360; h += 60) strip.addColorStop(h / 360, вHex(hsvToRgb({ h, s: 1, v: 1 })));
    ctx.fillStyle = strip;
    ctx.fillRect(0, 0, SV_WIDTH, HUE_HEIGHT);
  }, []);

  const fraction = (event: PointerEvent, el: HTMLElement) => {
    const box = el.getBoundingClientRect();
    const fx = (event.clientX - box.left) / Math.max(box.width, 1);
    const fy = (event.clientY - box.top) / Math.max(box.height, 1);
    return { x: Math.min(1, Math.max(0, fx)), y: Math.min(1, Math.max(0, fy)) };
  };
  const svColor = (event: PointerEvent): Color => {
    const f = fraction(event, event.currentTarget as HTMLElement);
    return hsvToRgb({ h: hue, s: f.x, v: 1 - f.y });
  };
  const hueColor = (event: PointerEvent): Color => {
    const h = fraction(event, event.currentTarget as HTMLElement).x * 360;
    setHue(h);
    return hsvToRgb({ h, s: hsv.s, v: hsv.v });
  };
  const follow = (color: Color) => {
    draggedRef.current = color;
    setDragged(color);
    live.current.onPreview?.(color);
  };
  const release = () => {
    const color = draggedRef.current;
    if (!color) return;
    draggedRef.current = null;
    setDragged(null);
    live.current.onPick(color);
  };
  // A drag closed by the picker closing still picks where it was let go.
  useEffect(() => release, []);
  const drag = (colorAt: (event: PointerEvent) => Color) => ({
    onPointerDown: (event: PointerEvent) => {
      if (event.button !== 0) return;
      (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
      follow(colorAt(event));
    },
    onPointerMove: (event: PointerEvent) => {
      if (event.buttons & 1 && draggedRef.current) follow(colorAt(event));
    },
    onPointerUp: release,
    onLostPointerCapture: release,
  });

  const name = colorName(hex, fan);
  const open = fanById(fan);
  const found = open ? searchFan(open.list(), search) : null;
  const channel = (i: 0 | 1 | 2) => (text: string) => {
    const n = rangeCommit(text, 255);
    if (n === null) return;
    const next: Color = [props.color[0], props.color[1], props.color[2]];
    next[i] = n;
    pick(next);
  };

  // H keeps the typed hue; S and B keep the hue they were picked with.
  const hsvFields = [
    {
      shown: "H",
      label: "H",
      value: hue,
      max: 360,
      commit: (h: number) => {
        setHue(h);
        live.current.onPick(hsvToRgb({ h, s: hsv.s, v: hsv.v }));
      },
    },
    { shown: "S", label: "S", value: hsv.s * 100, max: 100, commit: (s: number) => pick(hsvToRgb({ h: hue, s: s / 100, v: hsv.v }), true) },
    { shown: "B", label: "B (HSB)", value: hsv.v * 100, max: 100, commit: (v: number) => pick(hsvToRgb({ h: hue, s: hsv.s, v: v / 100 }), true) },
  ];

  return (
    <div
      ref={popRef}
      class="cp-pop"
      role="dialog"
      aria-label={t("Цвет")}
      style={{ left: `${place.left}px`, top: `${place.top}px`, width: `${PICKER_WIDTH}px` }}
    >
      <div class="cp-head">
        <span class="cp-preview" style={{ background: hex }} />
        <div class="cp-code">
          <input
            class="cp-hex"
            type="text"
            aria-label={t("Код цвета")}
            value={typed ?? hex}
            onInput={(event) => {
              const text = (event.currentTarget as HTMLInputElement).value;
              setTyped(text);
              const read = изHex(text);
              if (read) pick(read);
            }}
            onBlur={() => setTyped(null)}
          />
          {name ? <span class="cp-name">{name}</span> : null}
        </div>
        <button type="button" class="cp-close" aria-label={t("Закрыть")} onClick={() => props.onClose()}>
          ×
        </button>
      </div>
      <div class="cp-sv" style={{ width: `${SV_WIDTH}px`, height: `${SV_HEIGHT}px` }} {...drag(svColor)}>
        <canvas ref={svRef} width={SV_WIDTH} height={SV_HEIGHT} />
        <span class="cp-dot" style={{ left: `${hsv.s * SV_WIDTH}px`, top: `${(1 - hsv.v) * SV_HEIGHT}px` }} />
      </div>
      <div class="cp-hue" style={{ width: `${SV_WIDTH}px`, height: `${HUE_HEIGHT}px` }} {...drag(hueColor)}>
        <canvas ref={hueRef} width={SV_WIDTH} height={HUE_HEIGHT} />
        <span class="cp-hue-mark" style={{ left: `${(hue / 360) * SV_WIDTH}px` }} />
      </div>
      <div class="cp-nums">
        {(["R", "G", "B"] as const).map((label, i) => (
          <label key={label}>
            <span>{label}</span>
            <NumberField
              value={String(shown[i])}
              keep={digitsTyping}
              commit={channel(i as 0 | 1 | 2)}
              label={label}
              selectOnFocus
            />
          </label>
        ))}
        {hsvFields.map((field) => (
          <label key={field.label}>
            <span>{field.shown}</span>
            <NumberField
              value={String(Math.round(field.value))}
              keep={digitsTyping}
              commit={(text) => {
                const n = rangeCommit(text, field.max);
                if (n !== null) field.commit(n);
              }}
              label={field.label}
              selectOnFocus
            />
          </label>
        ))}
      </div>
      <div class="cp-chips">
        {props.palette.map((color) => (
          <button
            key={вHex(color)}
            type="button"
            class={sameColor(color, shown) ? "cp-chip active" : "cp-chip"}
            title={вHex(color)}
            aria-label={вHex(color)}
            style={{ background: вHex(color) }}
            onClick={() => pick(color)}
          />
        ))}
      </div>
      <div class="cp-fans" role="tablist" aria-label={t("Веера RAL, NCS, Pantone")}>
        {ВЕЕРА.map((f) => (
          <button
            key={f.id}
            type="button"
            role="tab"
            aria-selected={fan === f.id}
            class={fan === f.id ? "cp-fan active" : "cp-fan"}
            onClick={() => {
              setFan((now) => (now === f.id ? null : f.id));
              setSearch("");
            }}
          >
            {f.name}
          </button>
        ))}
      </div>
      {open && found ? (
        <div class="cp-fan-body">
          <input
            class="cp-search"
            type="search"
            placeholder={t("Поиск: код цвета…")}
            aria-label={t("Поиск: код цвета…")}
            value={search}
            onInput={(event) => setSearch((event.currentTarget as HTMLInputElement).value)}
          />
          {found.shown.length === 0 ? (
            <p class="cp-empty">{t("Ничего не найдено")}</p>
          ) : (
            <div class="cp-grid">
              {found.shown.map(([entry, code]) => (
                <button
                  key={entry}
                  type="button"
                  class="cp-chip"
                  title={`${entry} · ${code}`}
                  aria-label={entry}
                  style={{ background: code }}
                  onClick={() => {
                    const read = изHex(code);
                    if (read) pick(read);
                  }}
                />
              ))}
            </div>
          )}
          <p class="cp-note">
            {found.matched > found.shown.length
              ? `${t("Показаны первые")} ${found.shown.length} ${t("из")} ${found.matched}. `
              : ""}
            {t("Значения приближены к sRGB — печатный цвет задаёт веер")}
          </p>
        </div>
      ) : null}
    </div>
  );
}
