// What the stamps add to one page sheet: the click that places the waiting signature or starts a text, the
// stamp layer, and the text being typed.

import { useEffect, useRef } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import type { Stamp, TabSignature } from "../workspace/records";
import type { TextDraft } from "./stamp_session";
import type { StampLayerProps } from "./StampLayer";
import { StampLayer } from "./StampLayer";

export interface StampSheetProps extends Omit<StampLayerProps, "stamps"> {
  index: number;
  stamps: readonly Stamp[];
  signatures: ReadonlyMap<number, TabSignature>;
  /** A click on the sheet is taken: it places the waiting signature or starts a text there. */
  catching: boolean;
  onPlace: (index: number, x: number, y: number) => void;
  draft: TextDraft | null;
  onSubmitText: (text: string) => void;
  onCancelText: () => void;
}

function DraftBox(props: { draft: TextDraft; paper: { width: number; height: number }; onSubmit: (text: string) => void; onCancel: () => void }) {
  const t = useT();
  const ref = useRef<HTMLTextAreaElement>(null);
  useEffect(() => ref.current?.focus(), []);
  const { draft, paper } = props;
  return (
    <textarea
      ref={ref}
      class="stamp-draft"
      aria-label={t("Текст надписи")}
      placeholder={t("Введите текст; Enter — поставить, Esc — отмена")}
      defaultValue={draft.value ?? ""}
      style={{ left: `${draft.x * paper.width}px`, top: `${(1 - draft.y) * paper.height}px` }}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(event) => {
        if (event.key === "Enter" && !event.shiftKey) {
          event.preventDefault();
          props.onSubmit(event.currentTarget.value);
        } else if (event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          props.onCancel();
        }
      }}
    />
  );
}

export function StampSheet(props: StampSheetProps) {
  const { index, paper } = props;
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
      {props.draft && props.draft.page === index ? (
        <DraftBox draft={props.draft} paper={paper} onSubmit={props.onSubmitText} onCancel={props.onCancelText} />
      ) : null}
    </div>
  );
}
