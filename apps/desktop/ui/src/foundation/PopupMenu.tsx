import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { nextEnabled, placePopup } from "./popup_place";
import { usePressOutside } from "./use_press_outside";

export interface PopupItem {
  label: string;
  onPick: () => void;
  disabled?: boolean;
  keys?: string;
}

export type PopupEntry = PopupItem | "sep";

export interface PopupMenuProps {
  x: number;
  y: number;
  items: PopupEntry[];
  onClose: () => void;
}

export function PopupMenu({ x, y, items, onClose }: PopupMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: x, top: y });

  useLayoutEffect(() => {
    const element = menu.current;
    if (!element) return;
    const box = element.getBoundingClientRect();
    setPlace(placePopup(x, y, box, { width: window.innerWidth, height: window.innerHeight }));
  }, [x, y, items]);

  useEffect(() => {
    buttons(menu.current).find((button) => !button.disabled)?.focus();
  }, []);

  usePressOutside(menu, onClose);
  useEffect(() => {
    const close = () => onClose();
    window.addEventListener("wheel", close, { capture: true, passive: true });
    window.addEventListener("resize", close);
    return () => {
      window.removeEventListener("wheel", close, true);
      window.removeEventListener("resize", close);
    };
  }, [onClose]);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
      return;
    }
    const list = buttons(menu.current);
    const enabled = list.map((button) => !button.disabled);
    const at = list.indexOf(document.activeElement as HTMLButtonElement);
    let target = -1;
    if (event.key === "ArrowDown") target = nextEnabled(enabled, at < 0 ? -1 : at, 1);
    else if (event.key === "ArrowUp") target = nextEnabled(enabled, at < 0 ? 0 : at, -1);
    else if (event.key === "Home") target = nextEnabled(enabled, -1, 1);
    else if (event.key === "End") target = nextEnabled(enabled, 0, -1);
    else return;
    event.preventDefault();
    if (target >= 0) list[target]!.focus();
  };

  return (
    <div
      ref={menu}
      class="popup-menu"
      role="menu"
      style={{ left: `${place.left}px`, top: `${place.top}px` }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      {items.map((item, index) =>
        item === "sep" ? (
          <div key={`sep-${index}`} class="popup-sep" role="separator" />
        ) : (
          <button
            key={`${index}-${item.label}`}
            type="button"
            role="menuitem"
            class="popup-item"
            disabled={item.disabled}
            onClick={() => {
              if (item.disabled) return;
              onClose();
              item.onPick();
            }}
          >
            <span class="popup-label">{item.label}</span>
            {item.keys ? <span class="popup-keys">{item.keys}</span> : null}
          </button>
        ),
      )}
    </div>
  );
}

function buttons(root: HTMLElement | null): HTMLButtonElement[] {
  return root ? Array.from(root.querySelectorAll<HTMLButtonElement>("button.popup-item")) : [];
}
