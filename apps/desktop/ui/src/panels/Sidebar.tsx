// The side column's frame: a header whose menu chooses the view and the page layout, or hides the column.

import type { ComponentChildren } from "preact";
import { useRef, useState } from "preact/hooks";
import type { PageLayout, SidebarMode } from "../foundation/storage";
import { Icon } from "../foundation/Icon";
import { usePressOutside } from "../foundation/use_press_outside";
import { useT } from "../i18n/lang_context";

export interface SidebarProps {
  mode: SidebarMode;
  onMode: (mode: SidebarMode) => void;
  onHide: () => void;
  layout: PageLayout;
  onLayout: (layout: PageLayout) => void;
  counts: { outline: number; notes: number };
  children?: ComponentChildren;
}

const VIEWS: ReadonlyArray<{ mode: SidebarMode; label: string }> = [
  { mode: "thumbs", label: "Миниатюры" },
  { mode: "outline", label: "Оглавление" },
  { mode: "notes", label: "Выделенное и заметки" },
  { mode: "contact", label: "Контрольный лист" },
];

const LAYOUTS: ReadonlyArray<{ layout: PageLayout; label: string }> = [
  { layout: "continuous", label: "Непрерывная прокрутка" },
  { layout: "single", label: "Одна страница" },
  { layout: "two", label: "Две страницы" },
];

export function Sidebar(props: SidebarProps) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const head = useRef<HTMLDivElement>(null);
  const view = VIEWS.find((v) => v.mode === props.mode) ?? VIEWS[0]!;

  usePressOutside(head, () => setOpen(false), open);

  const choose = (action: () => void) => () => {
    setOpen(false);
    action();
  };

  const empty = (mode: SidebarMode) =>
    (mode === "outline" && props.counts.outline === 0) || (mode === "notes" && props.counts.notes === 0);

  return (
    <div class="sidebar-box-inner">
      <div class="sidebar-head" ref={head}>
        <button
          type="button"
          class={open ? "sidebar-menu-button open" : "sidebar-menu-button"}
          title={t("Что показывать в колонке")}
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={() => setOpen((was) => !was)}
        >
          <Icon name="sidebar" size={16} />
          <span class="sidebar-view-name">{t(view.label)}</span>
          <span class="sidebar-caret">▾</span>
        </button>
        {open ? (
          <div class="sidebar-menu" role="menu">
            <button type="button" role="menuitem" class="sidebar-menu-item" onClick={choose(props.onHide)}>
              {t("Скрыть боковое меню")}
            </button>
            <div class="sidebar-menu-sep" role="separator" />
            {VIEWS.map((v) => (
              <RadioItem key={v.mode} checked={v.mode === view.mode} onClick={choose(() => props.onMode(v.mode))}>
                {t(v.label)}
                {empty(v.mode) ? <span class="sidebar-empty-mark">{t("пусто")}</span> : null}
              </RadioItem>
            ))}
            <div class="sidebar-menu-sep" role="separator" />
            {LAYOUTS.map((l) => (
              <RadioItem key={l.layout} checked={l.layout === props.layout} onClick={choose(() => props.onLayout(l.layout))}>
                {t(l.label)}
              </RadioItem>
            ))}
          </div>
        ) : null}
      </div>
      <div class="sidebar-body">{props.children}</div>
    </div>
  );
}

function RadioItem(props: { checked: boolean; onClick: () => void; children: ComponentChildren }) {
  return (
    <button type="button" role="menuitemradio" aria-checked={props.checked} class="sidebar-menu-item" onClick={props.onClick}>
      <span class="sidebar-check">{props.checked ? "✓" : ""}</span>
      {props.children}
    </button>
  );
}
