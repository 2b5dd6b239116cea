// What the stamps add to one page sheet: the click that places the waiting signature, the stamp layer, and
// the text entry that rewrites a text stamp (a new text is the text tool's, on the annotate layers).

import { TextBoxEditor } from "../annotate/TextBoxEditor";
import { вHex } from "../annotate/colors";
import type { Color } from "../engine/types";
import type { Stamp, TabSignature } from "../session/records";
import type { TextDraft } from "../session/session";
import type { StampLayerProps } from "./StampLayer";
import { StampLayer } from "./StampLayer";

export interface StampSheetProps extends Omit<StampLayerProps, "stamps"> {
  index: number;
  stamps: readonly Stamp[];
  signatures: ReadonlyMap<number, TabSignature>;
  /** A click on the sheet is taken: it places the waiting signature there. */
  catching: boolean;
  onPlace: (index: number, x: number, y: number) => void;
  /** The rewriting of a text stamp, or null. */
  draft: TextDraft | null;
  textColor: Color;
  onSubmitText: (text: string, sizePt: number) => void;
  onCancelText: () => void;
}

export function StampSheet(props: StampSheetProps) {
  const { index, paper, draft } = props;
  const mine = props.stamps.map((stamp, i) => ({ stamp, index: i })).filter((s) => s.stamp.page === index);
  return (
    <div class="stamp-sheet">
      {props.catching ? (
        <div
          class="stamp-catcher"
          onClick={(event) => {
            const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
            const x = (event.clientX - box.left) / Math.max(box.width, 1);
            const y = 1 - (event.clientY - box.top) / Math.max(box.height, 1);
            props.onPlace(index, x, y);
          }}
        />
      ) : null}
      <StampLayer {...props} stamps={mine} />
      {draft && draft.page === index ? (
        <TextBoxEditor
          key={draft.stamp}
          left={draft.x * paper.width}
          top={(1 - draft.y) * paper.height}
          color={вHex(props.textColor)}
          askSize
          initialText={draft.value ?? ""}
          initialSize={draft.sizePt ?? 14}
          onSubmit={props.onSubmitText}
          onCancel={props.onCancelText}
        />
      ) : null}
    </div>
  );
}
