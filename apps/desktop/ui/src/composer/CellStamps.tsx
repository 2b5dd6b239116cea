// The stamps of one grid cell, as boxes at their places on the picture. The stamps' own layer (selecting,
// moving, resizing) takes this place once the session holds signature images.

import type { DocumentInfo } from "../engine/types";
import type { PlannedPage } from "../workspace/plan";
import type { Stamp } from "../workspace/records";
import { shownSize } from "../workspace/session";

export interface CellSignature {
  width: number;
  height: number;
}

export interface CellStampsProps {
  stamps: readonly Stamp[];
  position: number;
  signatures: ReadonlyMap<number, CellSignature>;
  /** The picture's box, CSS pixels. */
  picture: { width: number; height: number };
  documents: ReadonlyMap<number, DocumentInfo>;
  page: PlannedPage;
}

export function CellStamps(props: CellStampsProps) {
  const here = props.stamps.filter((stamp) => stamp.page === props.position);
  if (here.length === 0) return null;
  const shown = shownSize(props.page, props.documents);
  return (
    <>
      {here.map((stamp, k) => {
        const image = props.signatures.get(stamp.signature);
        // Height as a fraction of the page: the image's proportions on the page's.
        const height = image ? stamp.width * (image.height / Math.max(1, image.width)) * (shown.width / shown.height) : stamp.width / 3;
        return (
          <span
            key={stamp.id ?? k}
            class="cell-stamp"
            style={{
              left: `${stamp.x * 100}%`,
              bottom: `${stamp.y * 100}%`,
              width: `${stamp.width * 100}%`,
              height: `${height * 100}%`,
              opacity: stamp.opacity,
            }}
          />
        );
      })}
    </>
  );
}
