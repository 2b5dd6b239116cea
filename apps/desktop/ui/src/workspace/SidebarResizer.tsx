// The side column's edge: a drag sets its width to the width at the start plus the pointer's movement.

import { useT } from "../i18n/lang_context";

export interface SidebarResizerProps {
  width: number;
  /** `done` is true at the drag's end, when the width is stored. */
  onWidth: (width: number, done: boolean) => void;
}

export function SidebarResizer({ width, onWidth }: SidebarResizerProps) {
  const t = useT();
  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = width;
    const at = (e: PointerEvent) => startWidth + (e.clientX - startX);
    const move = (e: PointerEvent) => onWidth(at(e), false);
    const up = (e: PointerEvent) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
      onWidth(at(e), true);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
  };
  return (
    <div
      class="sidebar-resizer"
      role="separator"
      aria-orientation="vertical"
      aria-label={t("Ширина колонки страниц")}
      title={t("Потяните, чтобы изменить ширину колонки")}
      onPointerDown={onPointerDown}
    />
  );
}
