// The shell's pushed events (drops, files a later launch handed over) reach only the handlers listening at the
// time. The page's handlers are attached in its first render's effects, which wait for the first frame: what
// arrives before is held here and handed to the first handler when it comes.

import type { DragDropEvent, QuorvanShell } from "./services";

type Listen<T> = (handler: (event: T) => void) => () => void;

function holding<T>(listen: Listen<T>): Listen<T> {
  let held: T[] | null = [];
  const handlers = new Set<(event: T) => void>();
  listen((event) => {
    if (held && handlers.size === 0) held.push(event);
    else for (const handler of [...handlers]) handler(event);
  });
  return (handler) => {
    handlers.add(handler);
    const early = held ?? [];
    held = null;
    for (const event of early) handler(event);
    return () => void handlers.delete(handler);
  };
}

/** The shell, listened to at once: events that come before the page's own handlers are kept for them. */
export function holdEarlyEvents(shell: QuorvanShell): QuorvanShell {
  const onDragDrop = holding<DragDropEvent>((handler) => shell.onDragDrop(handler));
  const listenOpened = shell.onFilesOpened?.bind(shell);
  const onFilesOpened = listenOpened ? holding<void>(listenOpened) : undefined;
  // Defined, not assigned: the window's shell is frozen, and assigning over a frozen prototype's property throws.
  const own: PropertyDescriptorMap = { onDragDrop: { value: onDragDrop, enumerable: true } };
  if (onFilesOpened) own.onFilesOpened = { value: onFilesOpened, enumerable: true };
  return Object.create(shell, own) as QuorvanShell;
}
