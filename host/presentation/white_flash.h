// The white hit flash of a sprite: for 0.05 seconds the sprite's renderer draws with one shared
// material whose shader fills the sprite's shape in a flat colour (white), then its own
// material comes back. A flash asked for while one runs is ignored; disabling the behaviour
// puts the renderer's own material back at once.
#pragma once

#include <memory>
#include <string_view>

#include "host/presentation/weak_ref.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/routine.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/graphics/material.h"
#include "platform/engine/render/renderer.h"

namespace AppFramework {

class WhiteFlashMaterial final : public engine::Material {
 public:
  static constexpr std::string_view WhiteFlashShaderName = "Sprites/Sprite-StaticColor";
  WhiteFlashMaterial();

  // Looked up by name the first time a flash material is made (again later while missing).
  static std::shared_ptr<engine::Shader> whiteFlashShader;
  // The one flash material, shared by every flash.
  static std::shared_ptr<WhiteFlashMaterial> sharedMaterial;
  static const std::shared_ptr<WhiteFlashMaterial>& GetShareMaterial();
};

class WhiteFlash final : public engine::Behaviour {
 public:
  WhiteFlash() = default;
  // A copy finds its own renderer (it starts like a new one).
  WhiteFlash(const WhiteFlash& o) : engine::Behaviour(o) {}
  std::string_view TypeName() const override { return "WhiteFlash"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  WeakRef<engine::SpriteRenderer> m_sprite;
  std::shared_ptr<engine::Material> m_body;
  bool iswhite = false;

  void DoWhiteFlash();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

  static void DeclareFields(engine::FieldDeclaration<WhiteFlash>&) {}

 private:
  void FindSprite();
  engine::Routine Flash();
};

}  // namespace AppFramework
