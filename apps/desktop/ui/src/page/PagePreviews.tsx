// The previews of the numbering and crop settings on a sheet of the page column: the page's number where it
// will be printed, and shaded margins with a dashed frame around what the crop keeps.

import { createContext } from "preact";
import { useContext } from "preact/hooks";
import { cropIsEmpty, cropRemainder, numberPlace, numberText } from "../composer/page_tools";
import type { Crop, Numbering } from "../session/records";

export interface PreviewSettings {
  numbering: Numbering | null;
  crop: Crop | null;
}

/** Given by the workspace around its page column. */
export const PreviewContext = createContext<PreviewSettings>({ numbering: null, crop: null });

export interface PagePreviewsProps {
  index: number;
  /** The sheet, CSS pixels, and the page as shown, points. */
  sheet: { width: number; height: number };
  shownPt: { width: number; height: number };
}

const pct = (fraction: number) => `${fraction * 100}%`;

export function PagePreviews(props: PagePreviewsProps) {
  const { numbering, crop } = useContext(PreviewContext);
  const label = numbering ? numberText(numbering, props.index) : null;
  const cropped = crop && !cropIsEmpty(crop) && props.index >= crop.from && props.index <= crop.to ? crop : null;
  let number = null;
  if (numbering && label !== null && props.shownPt.width > 0 && props.shownPt.height > 0) {
    const at = numberPlace(numbering, props.shownPt.width, props.shownPt.height);
    const shift = at.align === "center" ? "translateX(-50%)" : at.align === "right" ? "translateX(-100%)" : undefined;
    number = (
      <span
        class="page-number"
        style={{
          left: pct(at.x),
          bottom: pct(at.y),
          fontSize: `${(numbering.sizePt / props.shownPt.height) * props.sheet.height}px`,
          transform: shift,
          color: `rgb(${numbering.color.join(",")})`,
        }}
      >
        {label}
      </span>
    );
  }
  let frame = null;
  if (cropped) {
    const rest = cropRemainder(cropped);
    frame = (
      <>
        <div class="crop-shade" style={{ left: 0, top: 0, width: "100%", height: pct(cropped.top) }} />
        <div class="crop-shade" style={{ left: 0, bottom: 0, width: "100%", height: pct(cropped.bottom) }} />
        <div class="crop-shade" style={{ left: 0, top: pct(cropped.top), width: pct(cropped.left), height: pct(rest.height) }} />
        <div class="crop-shade" style={{ right: 0, top: pct(cropped.top), width: pct(cropped.right), height: pct(rest.height) }} />
        <div
          class="crop-frame"
          style={{ left: pct(cropped.left), top: pct(cropped.top), width: pct(rest.width), height: pct(rest.height) }}
        />
      </>
    );
  }
  return (
    <>
      {number}
      {frame}
    </>
  );
}
