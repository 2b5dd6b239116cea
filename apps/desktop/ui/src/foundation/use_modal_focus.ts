// A modal dialog's hold on the keyboard: focus moves into it as it opens, Tab and Shift+Tab go round its own
// controls, Escape closes the topmost dialog and nothing else, and focus goes back where it was as it closes.

import type { RefObject } from "preact";
import { useEffect, useRef } from "preact/hooks";

interface Held {
  box: RefObject<HTMLElement>;
  escape: { current: (() => void) | null };
}

// The open dialogs, the last opened on top.
const held: Held[] = [];

const FOCUSABLE = [
  "a[href]",
  "button:not(:disabled)",
  'input:not(:disabled):not([type="hidden"])',
  "select:not(:disabled)",
  "textarea:not(:disabled)",
  '[tabindex]:not([tabindex="-1"])',
  '[contenteditable="true"]',
].join(", ");

function shown(element: HTMLElement): boolean {
  if (element.closest("[hidden], [inert]")) return false;
  const style = getComputedStyle(element);
  return style.display !== "none" && style.visibility !== "hidden";
}

/** The controls Tab reaches inside `box`, in the page's order. */
export function tabStops(box: Element): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(shown);
}

/** The topmost dialog whose tab is shown; one in a hidden tab holds nothing. */
function topmostHeld(): Held | null {
  for (let i = held.length - 1; i >= 0; i--) {
    const box = held[i].box.current;
    if (box && box.isConnected && !box.closest("[hidden]")) return held[i];
  }
  return null;
}

const topmost = (): HTMLElement | null => topmostHeld()?.box.current ?? null;

/** Focus to the dialog's marked control, else its first stop, else the dialog itself. */
function focusInto(box: HTMLElement) {
  const target = box.querySelector<HTMLElement>("[data-autofocus]") ?? tabStops(box)[0];
  if (target) return target.focus();
  if (!box.hasAttribute("tabindex")) box.tabIndex = -1;
  box.focus();
}

/**
 * A press of Tab, with or without Shift. WebKitGTK names Shift+Tab (GTK's ISO_Left_Tab) "Unidentified" and
 * keeps only its key code.
 */
export function isTabKey(event: KeyboardEvent): boolean {
  return event.key === "Tab" || (event.key === "Unidentified" && event.code === "Tab");
}

function onTab(event: KeyboardEvent) {
  if (!isTabKey(event) || event.ctrlKey || event.altKey || event.metaKey) return;
  const box = topmost();
  if (!box) return;
  const stops = tabStops(box);
  const at = document.activeElement;
  const inside = at instanceof Node && box.contains(at);
  const first = stops[0];
  const last = stops[stops.length - 1];
  if (stops.length === 0) {
    event.preventDefault();
    return focusInto(box);
  }
  let to: HTMLElement | null = null;
  if (!inside) to = event.shiftKey ? last : first;
  else if (event.shiftKey && (at === first || at === box)) to = last;
  else if (!event.shiftKey && at === last) to = first;
  if (!to) return;
  event.preventDefault();
  to.focus();
}

// Heard after the dialog's own controls (a field that drops its typing on Escape keeps that Escape) and before
// the window's shortcuts, which would otherwise switch the mode or clear the tool under the dialog.
function onEscape(event: KeyboardEvent) {
  if (event.key !== "Escape" || event.defaultPrevented) return;
  const top = topmostHeld();
  if (!top) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  top.escape.current?.();
}

// A focus that lands behind the top dialog (a press on its veil, a script) goes back into it.
function onFocusIn(event: FocusEvent) {
  const box = topmost();
  if (!box || !(event.target instanceof Node) || box.contains(event.target)) return;
  focusInto(box);
}

function listen() {
  document.addEventListener("keydown", onTab, true);
  document.addEventListener("keydown", onEscape);
  document.addEventListener("focusin", onFocusIn);
}

function unlisten() {
  document.removeEventListener("keydown", onTab, true);
  document.removeEventListener("keydown", onEscape);
  document.removeEventListener("focusin", onFocusIn);
}

/**
 * Holds the keyboard in `box` while the calling dialog is shown. `onEscape` is what Escape does there (its
 * cancel); null lets Escape through to the dialog's own handling.
 */
export function useModalFocus(box: RefObject<HTMLElement>, onEscape: (() => void) | null): void {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useEffect(() => {
    const entry: Held = { box, escape };
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (held.length === 0) listen();
    held.push(entry);
    const element = box.current;
    if (element && !(document.activeElement instanceof Node && element.contains(document.activeElement))) focusInto(element);
    return () => {
      held.splice(held.indexOf(entry), 1);
      if (held.length === 0) unlisten();
      const now = document.activeElement;
      // Only when the focus is still the dialog's: a press that closed it keeps what it pressed.
      const ours = !now || now === document.body || (element !== null && element.contains(now));
      if (!ours) return;
      const under = topmost();
      if (before && before.isConnected && (!under || under.contains(before))) before.focus({ preventScroll: true });
      else if (under) focusInto(under);
    };
  }, []);
}
