// A modal overlay around one settings dialog: a press outside the dialog closes it, one inside goes no further.

import type { ComponentChildren } from "preact";

export function DialogOverlay(props: { label: string; onClose: () => void; children: ComponentChildren }) {
  return (
    <div
      class="settings-overlay"
      role="dialog"
      aria-modal="true"
      aria-label={props.label}
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) props.onClose();
      }}
    >
      {props.children}
    </div>
  );
}
