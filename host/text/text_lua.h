// Script faces of the UI text subsystem.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

void RegisterTextTypes(lua::State& L);

// The steps of RegisterTextTypes, one per concept.
void RegisterRichTextTypes(lua::State& L);
void RegisterUnderLineText(lua::State& L);
void RegisterTextFixes(lua::State& L);

}  // namespace AppFramework
