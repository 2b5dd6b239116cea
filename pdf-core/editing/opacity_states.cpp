/*
 * Reads the opacities out of a resource dictionary's graphics states and builds a resource
 * dictionary with further states. An opacity that a state does not give stays unset in both
 * directions, so it is not confused with 0 or 1.
 */
#include "pdf-core/editing/opacity_states.h"

namespace quorvan::core {

using Handle = QPDFObjectHandle;

std::map<std::string, ContentAlpha> opacities_of(Handle resources) {
  std::map<std::string, ContentAlpha> out;
  Handle states = resources.isDictionary() ? resources.getKey("/ExtGState") : Handle::newNull();
  if (!states.isDictionary()) return out;
  for (const std::string& name : states.getKeys()) {
    Handle gs = states.getKey(name);
    if (!gs.isDictionary()) continue;
    ContentAlpha a;
    if (Handle ca = gs.getKey("/ca"); ca.isNumber()) a.fill = ca.getNumericValue();
    if (Handle ca = gs.getKey("/CA"); ca.isNumber()) a.stroke = ca.getNumericValue();
    // A state with neither number still gets an entry, with both opacities unset.
    out.emplace(name, a);
  }
  return out;
}

Handle with_opacity_states(Handle resources, const std::map<std::string, ContentAlpha>& added) {
  Handle out = resources.isDictionary() ? resources.shallowCopy() : Handle::newDictionary();
  if (added.empty()) return out;
  Handle states = out.getKey("/ExtGState");
  // The copy above is shallow, so an indirect /ExtGState would still be the shared object; it
  // needs its own copy before states go in.
  states = states.isDictionary() ? states.shallowCopy() : Handle::newDictionary();
  for (const auto& [name, alpha] : added) {
    Handle gs = Handle::parse("<< /Type /ExtGState >>");
    if (alpha.fill) gs.replaceKey("/ca", Handle::newReal(*alpha.fill, 4));
    if (alpha.stroke) gs.replaceKey("/CA", Handle::newReal(*alpha.stroke, 4));
    // Replaces a state already there under that name, in the copy only.
    states.replaceKey(name, gs);
  }
  out.replaceKey("/ExtGState", states);
  return out;
}

}  // namespace quorvan::core
