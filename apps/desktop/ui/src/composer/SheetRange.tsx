// "С листа" and "По лист" of the settings dialogs: shown 1-based, kept as plan positions.

import { useT } from "../i18n/lang_context";
import { NumberField } from "./NumberField";
import { rangeOf } from "./page_tools";

export function SheetRange(props: {
  pageCount: number;
  range: { from: number; to: number };
  onChange: (range: { from: number; to: number }) => void;
}) {
  const t = useT();
  const count = Math.max(1, props.pageCount);
  return (
    <div class="settings-range">
      <NumberField
        label={t("С листа")}
        value={String(props.range.from + 1)}
        min={1}
        max={count}
        onText={(text) => props.onChange(rangeOf(props.range, "from", text, props.pageCount))}
      />
      <NumberField
        label={t("По лист")}
        value={String(props.range.to + 1)}
        min={1}
        max={count}
        onText={(text) => props.onChange(rangeOf(props.range, "to", text, props.pageCount))}
      />
    </div>
  );
}
