// Shaders and materials of the software renderer.
//
// A Shader is found by name (Shader::Find). The engine has one shader of its own,
// "Sprites/Default", which draws a sprite's texture tinted by the renderer's and the material's
// colours. Games ship further shaders as small asset files (".shader", JSON):
//
//     {"name": "Sprites/Sprite-StaticColor", "kind": "StaticColor"}
//
// whose kind tells the renderer how to draw with it: "Sprite" (the default's way) or
// "StaticColor" (the sprite's shape, its alpha, filled with the material's colour). Shader files
// are found among the shaders loaded so far (from bundles or built-in resources) and then in the
// built-in resources' "Shaders" folder.
//
// A Material is a shader plus a colour. Renderers share materials; asking a renderer for its own
// material (SpriteRenderer::material) copies the shared one first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/base/color.h"
#include "platform/engine/core/object.h"

namespace engine {

enum class ShaderKind { Sprite = 0, StaticColor = 1 };

class Shader : public Object {
 public:
  Shader(std::string name, ShaderKind kind);
  std::string_view TypeName() const override { return "Shader"; }
  // A shader is known by its own name, whatever file it came from.
  const std::string& name() const override { return shaderName_; }
  void set_name(std::string) override {}
  ShaderKind kind() const { return kind_; }

  // Null (with a warning in the log) when no shader of that name exists.
  static std::shared_ptr<Shader> Find(std::string_view name);
  // Makes a loaded shader findable by its name; a later one of the same name replaces it.
  static void Register(const std::shared_ptr<Shader>& shader);
  // What Find asks when the name is not registered yet: the asset layer sets it to load the
  // project's shader files, which register themselves as they decode.
  static void SetLoader(std::function<void()> loadAll);
  // "Sprite" or "StaticColor"; false for anything else.
  static bool KindFromName(std::string_view name, ShaderKind* kind);
  // The engine's own sprite shader.
  static const std::shared_ptr<Shader>& DefaultSprite();

 private:
  std::string shaderName_;
  ShaderKind kind_;
};

class Material : public Object {
 public:
  explicit Material(std::shared_ptr<Shader> shader);
  // A copy of another material: its shader and colour, and its name.
  explicit Material(const Material& source, int /*copy*/);
  static std::shared_ptr<Material> CopyOf(const Material& source);
  std::string_view TypeName() const override { return "Material"; }

  const std::shared_ptr<Shader>& shader() const { return shader_; }
  // Null puts the default sprite shader back.
  void set_shader(std::shared_ptr<Shader> shader);
  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }

  // The material sprite renderers start with (the default sprite shader, white).
  static const std::shared_ptr<Material>& DefaultSprite();

 private:
  std::shared_ptr<Shader> shader_;
  Color color_ = Color::white();
};

}  // namespace engine
