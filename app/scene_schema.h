// The scene-data format as tools see it, made from the component types' serialized-field
// declarations and nothing else: a JSON Schema for editors (apphost schema scene) and the table
// of types and fields in docs/scene-data.md (apphost schema scene --markdown).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace apphost {

// Declares every component type first; defaults are read from fresh components.
nlohmann::ordered_json SceneDataSchema();
std::string SceneDataFieldTable();

}  // namespace apphost
