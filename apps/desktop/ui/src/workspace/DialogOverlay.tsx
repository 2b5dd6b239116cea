// A modal overlay around one settings dialog. Its veil lets presses through: one beside the dialog closes it and
// still reaches the control it landed on. It holds the keyboard while open; Escape closes it.

import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { useModalFocus } from "../foundation/use_modal_focus";
import { usePressOutside } from "../foundation/use_press_outside";

export function DialogOverlay(props: { label: string; onClose: () => void; children: ComponentChildren }) {
  const box = useRef<HTMLDivElement>(null);
  usePressOutside(box, props.onClose);
  useModalFocus(box, props.onClose);
  return (
    <div class="settings-overlay pass-through" role="dialog" aria-modal="true" aria-label={props.label}>
      <div ref={box}>{props.children}</div>
    </div>
  );
}
