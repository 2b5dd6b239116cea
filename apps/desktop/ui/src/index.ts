// The page's public names, for the parts built on these foundations.

export { PdfEngineError, fromWire, describeEngineError, engineErrorLine } from "./engine/errors";
export { NativeEngine, DocumentHandle, renderWidthFor } from "./engine/native_engine";
export { SignatureFileStore, newSignatureKey } from "./engine/signature_store";
export { invoke, createInvoke } from "./engine/wire";
export { LANGS, translator, fill, detectLang } from "./i18n/translator";
export { LangContext, useT } from "./i18n/lang_context";
export { chooseLang, onLangChange } from "./i18n/lang_store";
export { dateLabel } from "./i18n/date_label";
export { PRODUCT } from "./foundation/product";
export { буква, знак, modifierLabel } from "./foundation/keys";
export { новыйОпознаватель, сОпознавателями } from "./foundation/ids";
export { useListWithIds } from "./foundation/use_list_with_ids";
export { Icon, ICON_NAMES } from "./foundation/Icon";
export { PopupMenu } from "./foundation/PopupMenu";
export { THEMES, DENSITIES, applyTheme, applyDensity } from "./foundation/themes";
export * from "./foundation/storage";
export {
  readRecent,
  recordRecent,
  forgetRecent,
  rememberPlace,
  placeOf,
  setRemember,
  folderLabel,
  recentIdentity,
  placeKey,
} from "./foundation/recent";
export { DesktopShell } from "./workspace/DesktopShell";
export { WorkspaceTabs } from "./workspace/WorkspaceTabs";
export { CloseGuard } from "./shell/CloseGuard";
export { DropChoiceDialog } from "./shell/DropChoiceDialog";
export { Workspace } from "./workspace/Workspace";
export { PageScroll } from "./page/PageScroll";
export { Sidebar } from "./panels/Sidebar";
export { PageSidebar } from "./panels/PageSidebar";
export { ThumbnailRenderer, thumbKey } from "./render/thumbnail_renderer";
