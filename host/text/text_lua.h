// Script faces of the UI text subsystem: each type's registration sits beside it
// (under_line_text_lua.cpp next to under_line_text.cpp); RegisterTextTypes registers them all.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

void RegisterTextTypes(lua::State& L);

// The steps of RegisterTextTypes, one per type or family of one header.
void RegisterRichText(lua::State& L);  // the tag enums and records, the parsers
void RegisterRichTextResourceManager(lua::State& L);
void RegisterUnderLineText(lua::State& L);
void RegisterNonBreakingSpaceText(lua::State& L);
void RegisterTextSetMaxWidth(lua::State& L);
void RegisterReplaceEmoji(lua::State& L);

}  // namespace AppFramework
