/*
 * Advances sprite clips on a renderer from elapsed time. Awake passes the starting index through
 * set_PlayAnimation, which resets the counters, and Update then feeds each frame's time to Tick.
 * Tick first runs down loop_tick_time, which serves both the start delay and the pause between
 * loops, and only then collects frame time. The clip is looked up again on each step, so an edited
 * list or clip takes effect during play.
 */
#include "host/presentation/animation_clip_2d.h"

#include "platform/engine/core/time.h"

namespace AppFramework {

AnimationClip2D* AnimationClip2DPlay::Clip() const {
  if (nowPlayAnimation < 0 || static_cast<size_t>(nowPlayAnimation) >= animations.size())
    return nullptr;
  return animations[static_cast<size_t>(nowPlayAnimation)].get();
}

// An index past the end of the list still turns play on, but Clip then returns null and Tick
// changes nothing until the list covers it. The index is stored first because Clip reads it.
void AnimationClip2DPlay::set_PlayAnimation(int32_t value) {
  currentFrame = 0;
  frame_tick_time = 0;
  loop_tick_time = 0;
  nowPlayAnimation = value;
  if (value >= 0) {
    if (AnimationClip2D* clip = Clip()) loop_tick_time = clip->firstDelayTime;
    play = true;
  } else {
    if (auto* r = spriteRenderer.get(); r && origin) r->set_sprite(origin);
    play = false;
  }
}

void AnimationClip2DPlay::Awake() {
  // A player set up not to play (scene data "play": false) waits for set_PlayAnimation.
  const bool wanted = play;
  set_PlayAnimation(nowPlayAnimation);
  // set_PlayAnimation has just overwritten play, so a saved false is put back here, while a
  // negative index keeps it false whatever was saved.
  play = play && wanted;
  if (auto* r = spriteRenderer.get()) origin = r->sprite();
}

void AnimationClip2DPlay::Update() {
  Tick(engine::Time::deltaTime());
}

void AnimationClip2DPlay::Tick(float dt) {
  if (!play) return;
  // The overshoot of a wait is dropped: with 0.05 left and a dt of 0.1 the value falls to -0.05,
  // and frame time starts counting on the next call.
  if (loop_tick_time > 0) {
    loop_tick_time -= dt;
    return;
  }
  engine::SpriteRenderer* r = spriteRenderer.get();
  AnimationClip2D* clip = Clip();
  if (!r || !clip) return;
  frame_tick_time += dt;
  if (frame_tick_time < clip->frameDelayTime) return;
  // With a delay of 0.1 and a dt of 0.25 from zero, 0.15 is left over, enough for the next call to
  // advance again.
  frame_tick_time -= clip->frameDelayTime;
  ++currentFrame;
  const int count = static_cast<int>(clip->frames.size());
  if (currentFrame < count) {
    r->set_sprite(clip->frames[static_cast<size_t>(currentFrame)]);
    return;
  }
  // Reached one delay after the last frame came up; currentFrame then equals the frame count, so 3
  // for three frames.
  if (!clip->loop) {
    play = false;
    return;
  }
  currentFrame = 0;
  if (count > 0) r->set_sprite(clip->frames[0]);
  loop_tick_time = clip->loopDelayTime;
}

void AnimationClip2D::DeclareFields(engine::FieldDeclaration<AnimationClip2D>& d) {
  d.Value(
       "firstDelayTime", [](const AnimationClip2D& c) { return c.firstDelayTime; },
       [](AnimationClip2D& c, float v) { c.firstDelayTime = v; })
      .AssetList<engine::Sprite>(
          "frames", "Sprite", [](const AnimationClip2D& c) { return c.frames; },
          [](AnimationClip2D& c, std::vector<std::shared_ptr<engine::Sprite>> v) {
            c.frames = std::move(v);
          })
      .Value(
          "frameDelayTime", [](const AnimationClip2D& c) { return c.frameDelayTime; },
          [](AnimationClip2D& c, float v) { c.frameDelayTime = v; })
      .Value(
          "loop", [](const AnimationClip2D& c) { return c.loop; },
          [](AnimationClip2D& c, bool v) { c.loop = v; })
      .Value(
          "loopDelayTime", [](const AnimationClip2D& c) { return c.loopDelayTime; },
          [](AnimationClip2D& c, float v) { c.loopDelayTime = v; });
}

// Setting nowPlayAnimation here stores the bare index; the counters are set up by the call in
// Awake.
void AnimationClip2DPlay::DeclareFields(engine::FieldDeclaration<AnimationClip2DPlay>& d) {
  d.Reference(
       "spriteRenderer", "SpriteRenderer",
       [](const AnimationClip2DPlay& p) { return p.spriteRenderer.handle(); },
       [](AnimationClip2DPlay& p, engine::ObjectHandle h) {
         p.spriteRenderer = engine::Object::ResolveAs<engine::SpriteRenderer>(h);
       })
      .AssetList<AnimationClip2D>(
          "animations", "AnimationClip2D",
          [](const AnimationClip2DPlay& p) { return p.animations; },
          [](AnimationClip2DPlay& p, std::vector<std::shared_ptr<AnimationClip2D>> v) {
            p.animations = std::move(v);
          })
      .Value(
          "play", [](const AnimationClip2DPlay& p) { return p.play; },
          [](AnimationClip2DPlay& p, bool v) { p.play = v; })
      .Value(
          "nowPlayAnimation", [](const AnimationClip2DPlay& p) { return p.nowPlayAnimation; },
          [](AnimationClip2DPlay& p, int v) { p.nowPlayAnimation = v; });
}

}  // namespace AppFramework
