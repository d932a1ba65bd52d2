/*
 * Finds shaders by name in a process-wide table and pairs them with colours in materials. The
 * table holds weak references, so a registered shader stays findable only while something else
 * owns it. Material's constructors and set_shader keep its shader non-null by falling back to the
 * default one.
 */
#include "platform/engine/graphics/material.h"

#include <map>

#include "platform/engine/base/log.h"

namespace engine {
namespace {

std::map<std::string, std::weak_ptr<Shader>, std::less<>>& Registry() {
  // Never freed, so it remains usable while other statics are destroyed at exit. The transparent
  // comparison lets a string_view be looked up without building a string.
  static auto* r = new std::map<std::string, std::weak_ptr<Shader>, std::less<>>();
  return *r;
}

std::shared_ptr<Shader> Registered(std::string_view name) {
  auto& r = Registry();
  auto it = r.find(name);
  // An entry whose shader has died locks to null, so Find treats it like a missing name.
  return it == r.end() ? nullptr : it->second.lock();
}

}  // namespace

Shader::Shader(std::string name, ShaderKind kind)
    : Object(name), shaderName_(std::move(name)), kind_(kind) {}

const std::shared_ptr<Shader>& Shader::DefaultSprite() {
  static auto* s =
      new std::shared_ptr<Shader>(std::make_shared<Shader>("Sprites/Default", ShaderKind::Sprite));
  return *s;
}

bool Shader::KindFromName(std::string_view name, ShaderKind* kind) {
  if (name == "Sprite")
    *kind = ShaderKind::Sprite;
  else if (name == "StaticColor")
    *kind = ShaderKind::StaticColor;
  else
    return false;
  return true;
}

void Shader::Register(const std::shared_ptr<Shader>& shader) {
  if (shader) Registry()[shader->name()] = shader;
}

namespace {
std::function<void()>& Loader() {
  static std::function<void()> loader;
  return loader;
}
}  // namespace

void Shader::SetLoader(std::function<void()> loadAll) {
  Loader() = std::move(loadAll);
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
  if (name == DefaultSprite()->name()) return DefaultSprite();
  if (auto s = Registered(name)) return s;
  // The loader returns nothing; it works by registering shaders, hence the second lookup. It runs
  // again on each miss, not just the first.
  if (Loader()) Loader()();
  if (auto s = Registered(name)) return s;
  Log::Warning("Shader '" + std::string(name) + "' not found");
  return nullptr;
}

// The Object base is initialised first, so the name is read before the pointer is moved from.
Material::Material(std::shared_ptr<Shader> shader)
    : Object(shader ? shader->name() : std::string()), shader_(std::move(shader)) {
  if (!shader_) shader_ = Shader::DefaultSprite();
}

Material::Material(const Material& source, int)
    : Object(source.name()), shader_(source.shader_), color_(source.color_) {}

std::shared_ptr<Material> Material::CopyOf(const Material& source) {
  return std::make_shared<Material>(source, 0);
}

void Material::set_shader(std::shared_ptr<Shader> shader) {
  shader_ = shader ? std::move(shader) : Shader::DefaultSprite();
}

const std::shared_ptr<Material>& Material::DefaultSprite() {
  static auto* m =
      new std::shared_ptr<Material>(std::make_shared<Material>(Shader::DefaultSprite()));
  return *m;
}

}  // namespace engine
