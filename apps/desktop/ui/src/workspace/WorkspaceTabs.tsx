import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import { Workspace } from "./Workspace";
import type { ShellHandOver } from "./workspace_props";
import { CloseGuard } from "../shell/CloseGuard";
import type { CloseAnswer, CloseFlow, NewTab, TabEntry, TabsState } from "../shell/tabs_model";
import {
  addEmptyTab,
  guardAll,
  initialTabs,
  labelFromTitle,
  mayClose,
  placeNewTabs,
  removeTab,
  selectTab,
  setTabTitle,
  tabsForPaths,
} from "../shell/tabs_model";

export interface WorkspaceTabsProps extends ShellHandOver {
  droppedPaths: string[] | null;
  droppedTogether: boolean;
  onDroppedHandled: () => void;
  подготовить?: (paths: string[]) => Promise<{ пути: string[]; вместе: boolean } | null>;
  onTitleChange: (title: string) => void;
  onDirtyChange: (dirty: boolean) => void;
  onCloseGuardChange: (guard: () => Promise<boolean>) => void;
  /** A tab made for files that none of opened went away; `message` says which and why. */
  onOpenFailed?: (message: string) => void;
}

interface TabCallbacks {
  onOpenFailed: (message: string) => void;
  onTitleChange: (title: string) => void;
  onDirtyChange: (dirty: boolean) => void;
  onSaveChange: (save: (() => Promise<boolean>) | null) => void;
}

export function WorkspaceTabs(props: WorkspaceTabsProps) {
  const {
    droppedPaths,
    droppedTogether,
    onDroppedHandled,
    подготовить,
    onTitleChange,
    onDirtyChange,
    onCloseGuardChange,
    onOpenFailed,
    ...handOver
  } = props;
  const t = useT();
  const [tabs, setTabsState] = useState<TabsState>(initialTabs);
  const tabsRef = useRef(tabs);
  const setTabs = useCallback((next: (old: TabsState) => TabsState) => {
    tabsRef.current = next(tabsRef.current);
    setTabsState(tabsRef.current);
  }, []);

  // Insertion order is the order the tabs were marked unsaved.
  const dirty = useRef(new Set<number>());
  const savers = useRef(new Map<number, () => Promise<boolean>>());
  const lastTitle = useRef<string | null>(null);
  const [question, setQuestion] = useState<{ id: number; resolve: (answer: CloseAnswer) => void } | null>(null);
  const questionChain = useRef<Promise<unknown>>(Promise.resolve());
  const parentTitle = useRef(onTitleChange);
  parentTitle.current = onTitleChange;
  const parentOpenFailed = useRef(onOpenFailed);
  parentOpenFailed.current = onOpenFailed;
  const parentDirty = useRef(onDirtyChange);
  parentDirty.current = onDirtyChange;

  const reportTitle = useCallback((title: string) => {
    if (title === "" || title === lastTitle.current) return;
    lastTitle.current = title;
    parentTitle.current(title);
  }, []);

  const reportDirty = useCallback(() => parentDirty.current(dirty.current.size > 0), []);

  const place = useCallback((newTabs: NewTab[]) => setTabs((old) => placeNewTabs(old, newTabs)), [setTabs]);

  useEffect(() => {
    if (!droppedPaths || droppedPaths.length === 0) return;
    place(tabsForPaths(droppedPaths, droppedTogether));
    onDroppedHandled();
  }, [droppedPaths, droppedTogether, onDroppedHandled, place]);

  // The window follows the current tab.
  const current = tabs.entries.find((entry) => entry.id === tabs.currentId);
  useEffect(() => {
    if (current) reportTitle(current.title);
  }, [tabs.currentId, current?.title, reportTitle]);

  const flow: CloseFlow = useMemo(
    () => ({
      isDirty: (id) => dirty.current.has(id),
      ask: (id) => {
        const asked = questionChain.current.then(
          () =>
            new Promise<CloseAnswer>((resolve) => {
              if (!tabsRef.current.entries.some((entry) => entry.id === id)) return resolve("discard");
              setTabs((old) => selectTab(old, id));
              setQuestion({ id, resolve });
            }),
        );
        questionChain.current = asked;
        return asked;
      },
      saver: (id) => savers.current.get(id) ?? null,
    }),
    [setTabs],
  );

  const closeTab = useCallback(
    async (id: number) => {
      if (!(await mayClose(id, flow))) return;
      dirty.current.delete(id);
      savers.current.delete(id);
      setTabs((old) => removeTab(old, id));
      reportDirty();
    },
    [flow, reportDirty, setTabs],
  );

  useEffect(() => {
    onCloseGuardChange(() => guardAll([...dirty.current], flow));
  }, [flow, onCloseGuardChange]);

  const callbacks = useRef(new Map<number, TabCallbacks>());
  const callbacksFor = (id: number): TabCallbacks => {
    let made = callbacks.current.get(id);
    if (!made) {
      made = {
        onOpenFailed: (message) => {
          // Nothing opened, so nothing is unsaved: the tab goes without a question.
          dirty.current.delete(id);
          savers.current.delete(id);
          setTabs((old) => removeTab(old, id));
          parentOpenFailed.current?.(message);
        },
        onTitleChange: (title) => {
          setTabs((old) => setTabTitle(old, id, title));
          if (tabsRef.current.currentId === id) reportTitle(title);
        },
        onDirtyChange: (isDirty) => {
          const had = dirty.current.has(id);
          if (isDirty === had) return;
          if (isDirty) dirty.current.add(id);
          else dirty.current.delete(id);
          reportDirty();
        },
        onSaveChange: (save) => {
          if (save) savers.current.set(id, save);
          else savers.current.delete(id);
        },
      };
      callbacks.current.set(id, made);
    }
    return made;
  };

  const onOpenInNewTab = useCallback(
    async (paths: string[]) => {
      if (!подготовить) {
        place(tabsForPaths(paths, false));
        return;
      }
      const prepared = await подготовить(paths);
      if (prepared && prepared.пути.length > 0) place(tabsForPaths(prepared.пути, prepared.вместе));
    },
    [подготовить, place],
  );
  const onNewBlankTab = useCallback(() => place([{ paths: null, склейка: false, blank: true }]), [place]);

  const strip = (
    <TabStrip
      entries={tabs.entries}
      currentId={tabs.currentId}
      newTabLabel={t("Новая вкладка")}
      closeLabel={t("Закрыть вкладку")}
      onSelect={(id) => setTabs((old) => selectTab(old, id))}
      onClose={(id) => void closeTab(id)}
      onAdd={() => setTabs(addEmptyTab)}
    />
  );

  const questionEntry = question ? tabs.entries.find((entry) => entry.id === question.id) : undefined;

  return (
    <div class="tab-panels">
      {tabs.entries.map((entry) => {
        const own = callbacksFor(entry.id);
        const active = entry.id === tabs.currentId;
        return (
          <div key={entry.id} class="tab-panel" hidden={!active}>
            <Workspace
              {...handOver}
              active={active}
              tabsSlot={active ? strip : null}
              droppedPaths={entry.paths}
              startMode={entry.склейка ? "composer" : undefined}
              startBlank={entry.blank}
              onTitleChange={own.onTitleChange}
              onDirtyChange={own.onDirtyChange}
              onSaveChange={own.onSaveChange}
              onOpenFailed={own.onOpenFailed}
              onOpenInNewTab={onOpenInNewTab}
              onNewBlankTab={onNewBlankTab}
            />
          </div>
        );
      })}
      {question ? (
        <CloseGuard
          name={(questionEntry && labelFromTitle(questionEntry.title)) ?? ""}
          onAnswer={(answer) => {
            setQuestion(null);
            question.resolve(answer);
          }}
        />
      ) : null}
    </div>
  );
}

interface TabStripProps {
  entries: TabEntry[];
  currentId: number;
  newTabLabel: string;
  closeLabel: string;
  onSelect: (id: number) => void;
  onClose: (id: number) => void;
  onAdd: () => void;
}

export function TabStrip({ entries, currentId, newTabLabel, closeLabel, onSelect, onClose, onAdd }: TabStripProps) {
  return (
    <div class="tab-strip" role="tablist">
      {entries.map((entry) => {
        const name = labelFromTitle(entry.title) ?? newTabLabel;
        return (
          <div
            key={entry.id}
            role="tab"
            aria-selected={entry.id === currentId}
            class={entry.id === currentId ? "tab current" : "tab"}
            title={name}
            onPointerDown={(event) => {
              if (event.button === 0) onSelect(entry.id);
              else if (event.button === 1) {
                event.preventDefault();
                onClose(entry.id);
              }
            }}
            onAuxClick={(event) => event.preventDefault()}
          >
            <span class="tab-name">{name}</span>
            <button
              type="button"
              class="tab-close"
              title={closeLabel}
              aria-label={closeLabel}
              onPointerDown={(event) => {
                event.stopPropagation();
                if (event.button === 0) onClose(entry.id);
              }}
              onClick={(event) => {
                // keyboard activation; a pointer press has closed the tab already
                if (event.detail === 0) onClose(entry.id);
              }}
            >
              ×
            </button>
          </div>
        );
      })}
      <button type="button" class="tab-add" title={newTabLabel} aria-label={newTabLabel} onClick={onAdd}>
        +
      </button>
    </div>
  );
}
