// The engine's own component types with serialized fields, declared once for the scene reader,
// Instantiate and variant sets. It stands in assets/, the engine's top room, because the scene
// reader must know every type a file may name, and every other room stays below it.
#pragma once

namespace engine {

// Declares the engine's own component types and the engine methods persistent calls may invoke
// (idempotent).
void DeclareEngineTypes();

}  // namespace engine
