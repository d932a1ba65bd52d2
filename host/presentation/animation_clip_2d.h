// Frame-by-frame sprite animation: AnimationClip2D is the clip asset (its frames and delays),
// AnimationClip2DPlay shows one clip of its list on a sprite renderer, a frame at a time.
//
// Playing starts after the clip's firstDelayTime; each frameDelayTime one frame advances (at
// most one per engine frame, the rest of the time carrying over), so the first frame shown is
// frame 1 and frame 0 only shows when a loop starts over. A clip that does not loop stops on its
// last frame; a looping one goes back to frame 0 and waits loopDelayTime. PlayAnimation = -1
// stops and puts back the sprite the renderer had when the player woke.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "host/presentation/weak_ref.h"
#include "platform/engine/assets/data_asset.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/object.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/render/renderer.h"

namespace AppFramework {

// A data asset, so clips live in ".asset" files of the project and in bundles.
class AnimationClip2D final : public engine::DataAsset {
 public:
  AnimationClip2D() { set_name("AnimationClip2D"); }
  std::string_view TypeName() const override { return "AnimationClip2D"; }

  float firstDelayTime = 0;
  std::vector<std::shared_ptr<engine::Sprite>> frames;
  float frameDelayTime = 0.1f;
  bool loop = true;
  float loopDelayTime = 1;

  static void DeclareFields(engine::FieldDeclaration<AnimationClip2D>& d);
};

class AnimationClip2DPlay final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "AnimationClip2DPlay"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  WeakRef<engine::SpriteRenderer> spriteRenderer;
  std::vector<std::shared_ptr<AnimationClip2D>> animations;
  bool play = true;
  std::shared_ptr<engine::Sprite> origin;
  int32_t currentFrame = 0;
  float frame_tick_time = 0;
  float loop_tick_time = 0;
  int32_t nowPlayAnimation = 0;

  int32_t PlayAnimation() const { return nowPlayAnimation; }
  void set_PlayAnimation(int32_t value);

  // One step of `dt` seconds (Update passes the frame's scaled time).
  void Tick(float dt);

  void Awake() override;
  void Update() override;

  static void DeclareFields(engine::FieldDeclaration<AnimationClip2DPlay>& d);

 private:
  AnimationClip2D* Clip() const;
};

}  // namespace AppFramework
