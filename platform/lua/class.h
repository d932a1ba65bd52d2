// Registration of host types into Lua: a small fluent API.
//
//   lua::Class<Util>(state, "AppFramework", "Util")
//       .Constructor<>()
//       .StaticFunction("md5", &Util::md5)
//       .Method("Reset", &Util::Reset)
//       .Property("DebugMode", &Util::debugMode);          // read-write field
//   lua::Class<Transform, Component>(state, "Engine", "Transform")
//       .Property("position", &Transform::position, &Transform::set_position);
//   lua::Extend<Transform>(state).Method("rayCast", &RayCast); // RayCast(Transform*, ...)
//
// Layout in Lua: each class has an instance metatable whose __index is a small Lua closure that
// looks in the method table first (a plain table, so the VM and the JIT resolve it directly) and
// calls a property getter only on a miss; __newindex is one C function that finds the setter.
// Derived classes chain their method/getter/setter tables to the base ones, so late extensions
// of a base are seen by every derived class. Bound functions are C closures with their binding
// as a light userdata upvalue: no string work and no allocation per call.
//
// Every bound function runs inside one trampoline that catches C++ exceptions (conversion
// errors included) and raises the Lua error only after leaving the catch block and every scope
// with a destructor.
#pragma once

#include <array>
#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <lua.hpp>

#include "platform/engine/core/enum_names.h"
#include "platform/lua/c_stack.h"
#include "platform/lua/class_info.h"
#include "platform/lua/reference.h"
#include "platform/lua/stack.h"
#include "platform/lua/state.h"
#include "platform/lua/type_desc.h"

namespace lua {

struct Binding {
  virtual ~Binding() = default;
  std::string name;
  ClassInfo* cls = nullptr;                       // class of self for methods and properties
  int minArgs = 0;                                // Lua arguments, self included
  int maxArgs = 0;                                // -1: any number
  bool (*match)(lua_State*) = nullptr;            // argument types fit (overload dispatch)
  int (*invoke)(lua_State*, Binding*) = nullptr;  // unprotected; throws on bad arguments
  // Introspection: Lua-side parameter types (self excluded) and result types, worked out when a
  // tool first asks (Describe), not at registration: a game's start registers some two thousand
  // bindings and lists none of them.
  mutable std::vector<TypeDesc> params;
  mutable std::vector<TypeDesc> results;
  mutable void (*describe)(const Binding*) = nullptr;
  void Describe() const {
    if (!describe) return;
    auto fill = describe;
    describe = nullptr;
    fill(this);
  }
  bool raw = false;  // a lua_CFunction: no known signature, its own stack discipline
};

namespace detail {

// ---- the trampoline ----------------------------------------------------------------------------

struct CallError {
  int argIndex = 0;  // > 0: bad argument
  const char* expected = nullptr;
  bool outOfRange = false;
  double value = 0, lo = 0, hi = 0;
  std::string message;
};

// Pushes the message for a failed bound call.
void PushCallError(lua_State* L, const Binding* b, const CallError& err);

template <bool kBalanced = true, class Fn>
inline int Protect(lua_State* L, const Binding* b, Fn&& fn) {
  if (CStackExhausted()) [[unlikely]]
    RaiseCStackOverflow(L);
  {
    CallError err;
    try {
#ifndef NDEBUG
      if constexpr (!kBalanced) return fn();
      int top = lua_gettop(L);
      int n = fn();
      assert(lua_gettop(L) == top + n && "bound function left the stack unbalanced");
      return n;
#else
      return fn();
#endif
    } catch (const ArgError& e) {
      err.argIndex = e.index;
      err.expected = e.expected;
      err.outOfRange = e.outOfRange;
      err.value = e.value;
      err.lo = e.lo;
      err.hi = e.hi;
    } catch (const std::exception& e) {
      err.message = e.what();
    }
    PushCallError(L, b, err);
  }
  return lua_error(L);
}

int InvokeProtected(lua_State* L, Binding* b);  // Protect around b->invoke

template <class B>
int Entry(lua_State* L) {
  B* b = static_cast<B*>(lua_touserdata(L, lua_upvalueindex(1)));
  return Protect(L, b, [L, b] { return B::Invoke(L, b); });
}

// ---- signatures
// ----------------------------------------------------------------------------------

template <class... A>
struct TypeList {};

template <class R, class... A>
struct Sig {
  using Ret = R;
  using Args = TypeList<A...>;
};

template <class F>
struct CallableSig;
template <class R, class... A>
struct CallableSig<R (*)(A...)> : Sig<R, A...> {};
template <class R, class... A>
struct CallableSig<R (*)(A...) noexcept> : Sig<R, A...> {};
template <class C, class R, class... A>
struct CallableSig<R (C::*)(A...) const> : Sig<R, A...> {};
template <class C, class R, class... A>
struct CallableSig<R (C::*)(A...)> : Sig<R, A...> {};
template <class C, class R, class... A>
struct CallableSig<R (C::*)(A...) const noexcept> : Sig<R, A...> {};
template <class C, class R, class... A>
struct CallableSig<R (C::*)(A...) noexcept> : Sig<R, A...> {};
template <class F>
requires requires {
  &F::operator();
}
struct CallableSig<F> : CallableSig<decltype(&F::operator())> {};

template <class F>
struct MemberSig {
  static constexpr bool value = false;
};
template <class C, class R, class... A>
struct MemberSig<R (C::*)(A...)> : Sig<R, A...> {
  static constexpr bool value = true;
  using Class = C;
};
template <class C, class R, class... A>
struct MemberSig<R (C::*)(A...) const> : MemberSig<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberSig<R (C::*)(A...) noexcept> : MemberSig<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberSig<R (C::*)(A...) const noexcept> : MemberSig<R (C::*)(A...)> {};

template <class T>
struct DataMember {
  static constexpr bool value = false;
};
template <class C, class V>
requires(!std::is_function_v<V>) struct DataMember<V C::*> {
  static constexpr bool value = true;
  using Class = C;
  using Type = V;
};

// ---- arguments ---------------------------------------------------------------------------------

template <class D>
concept ObjectType = EngineObject<D> || requires {
  Stack<D>::kObjectByValue;
};

template <class D>
constexpr int Consumes() {
  if constexpr (requires { Stack<D>::kConsumes; })
    return Stack<D>::kConsumes;
  else
    return 1;
}
template <class D>
constexpr bool IsOptionalArg() {
  if constexpr (requires { Stack<D>::kOptional; })
    return Stack<D>::kOptional;
  else
    return false;
}

// How a parameter of type P is taken from the stack and passed on.
template <class P>
struct ArgOf {
  using D = std::remove_cvref_t<P>;
  static constexpr bool kByPointer = std::is_reference_v<P> && ObjectType<D>;
  using Stored = std::conditional_t<kByPointer, D*, D>;
  static constexpr int kConsumes = Consumes<D>();
  static constexpr bool kOptional = IsOptionalArg<D>();

  static Stored Get(lua_State* L, int idx) {
    if constexpr (kByPointer) {
      D* p = Stack<D*>::Get(L, idx);
      if (!p) {
        ClassInfo* c = FindClass(L, TypeKeyOf<D>());
        throw ArgError(idx, c ? c->name.c_str() : "object");
      }
      return p;
    } else {
      return Stack<D>::Get(L, idx);
    }
  }
  static bool Is(lua_State* L, int idx) {
    if constexpr (kByPointer)
      return !lua_isnoneornil(L, idx) && Stack<D*>::Is(L, idx);
    else
      return Stack<D>::Is(L, idx);
  }
  static decltype(auto) Pass(Stored& s) {
    if constexpr (kByPointer)
      return static_cast<P>(*s);
    else if constexpr (std::is_reference_v<P>)
      return static_cast<P>(s);
    else
      return static_cast<D&&>(s);
  }
};

template <int First, class... A>
constexpr std::array<int, sizeof...(A)> ArgPositions() {
  std::array<int, sizeof...(A)> pos{};
  [[maybe_unused]] int i = First;
  [[maybe_unused]] size_t k = 0;
  ((pos[k++] = i, i += ArgOf<A>::kConsumes), ...);
  return pos;
}

// Lua arguments a parameter list takes: {min, max}. Trailing optionals may be left out.
template <class... A>
constexpr std::pair<int, int> ArgRange() {
  constexpr int n = sizeof...(A);
  constexpr std::array<int, n + 1> consumes{ArgOf<A>::kConsumes..., 0};
  constexpr std::array<bool, n + 1> optional{ArgOf<A>::kOptional..., false};
  int max = 0;
  for (int i = 0; i < n; ++i) max += consumes[i];
  int min = max;
  for (int i = n - 1; i >= 0 && (optional[i] || consumes[i] == 0); --i) min -= consumes[i];
  return {min, max};
}

template <int First, class... A, size_t... I>
bool MatchArgs([[maybe_unused]] lua_State* L, TypeList<A...>, std::index_sequence<I...>) {
  [[maybe_unused]] constexpr auto pos = ArgPositions<First, A...>();
  return (ArgOf<A>::Is(L, pos[I]) && ...);
}
template <int First, class... A>
bool MatchArgList(lua_State* L) {
  return MatchArgs<First>(L, TypeList<A...>{}, std::index_sequence_for<A...>{});
}

template <class R>
inline int PushReturn(lua_State* L, R&& r) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_lvalue_reference_v<R> && ObjectType<D>)
    return PushResult(L, &r);
  else
    return PushResult(L, std::forward<R>(r));
}

// Calls f(prefix..., args from the stack at First...) and pushes the result.
template <int First, class R, class... A, class F, class... Pre, size_t... I>
inline int CallWithArgs([[maybe_unused]] lua_State* L, F&& f, TypeList<A...>,
                        std::index_sequence<I...>, Pre&&... pre) {
  [[maybe_unused]] constexpr auto pos = ArgPositions<First, A...>();
  // Braced initialisation converts left to right, so the first bad argument is the one reported.
  std::tuple<typename ArgOf<A>::Stored...> args{ArgOf<A>::Get(L, pos[I])...};
  (void)args;
  if constexpr (std::is_void_v<R>) {
    std::invoke(f, std::forward<Pre>(pre)..., ArgOf<A>::Pass(std::get<I>(args))...);
    return 0;
  } else {
    return PushReturn<R>(
        L, std::invoke(f, std::forward<Pre>(pre)..., ArgOf<A>::Pass(std::get<I>(args))...));
  }
}

// ---- self --------------------------------------------------------------------------------------

template <class T>
inline T* CheckSelf(lua_State* L, int idx = 1) {
  const void* key = TypeKeyOf<T>();
  Holder* h = ToHolder(L, idx);
  if (h && h->cls->typeKey == key) [[likely]] {
    if constexpr (EngineObject<T>) {
      engine::Object* o = engine::Object::Resolve(h->handle);
      if (!o) [[unlikely]]
        ThrowDestroyed(h->cls);
      return static_cast<T*>(o);
    } else {
      return static_cast<T*>(h->ptr);
    }
  }
  bool destroyed = false;
  void* p = ToObjectPointer(L, idx, key, nullptr, false, &destroyed, &h);
  if (!p) ThrowDestroyed(h ? h->cls : nullptr);
  if constexpr (EngineObject<T>)
    return static_cast<T*>(static_cast<engine::Object*>(p));
  else
    return static_cast<T*>(p);
}

// The self parameter of a callable registered on class C: T*, T& or std::shared_ptr<T>, where
// T is C or one of its bases.
template <class S, class C>
struct SelfOf;
template <class T, class C>
struct SelfOf<T*, C> {
  static T* Get(lua_State* L) { return CheckSelf<C>(L); }
};
template <class T, class C>
struct SelfOf<T&, C> {
  static T& Get(lua_State* L) { return *CheckSelf<C>(L); }
};
template <class T, class C>
struct SelfOf<std::shared_ptr<T>, C> {
  static std::shared_ptr<T> Get(lua_State* L) {
    CheckSelf<C>(L);  // raises for wrong types and destroyed objects
    return Stack<std::shared_ptr<C>>::Get(L, 1);
  }
};
template <class T, class C>
struct SelfOf<const std::shared_ptr<T>&, C> : SelfOf<std::shared_ptr<T>, C> {};

template <class List>
struct SplitFirst;
template <class S, class... A>
struct SplitFirst<TypeList<S, A...>> {
  using Self = S;
  using Rest = TypeList<A...>;
};

template <class... A>
constexpr std::pair<int, int> RangeOf(TypeList<A...>) {
  return ArgRange<A...>();
}
template <int First, class... A>
constexpr auto MatcherOf(TypeList<A...>) {
  return &MatchArgList<First, A...>;
}
template <class... A>
constexpr size_t CountOf(TypeList<A...>) {
  return sizeof...(A);
}
template <class... A>
std::vector<TypeDesc> ParamsOf(TypeList<A...>) {
  return DescribeParams<A...>();
}

// Parameters and result the FFI entry can carry: up to four floats or doubles, and no result
// or a float or double.
template <class V>
constexpr bool kNumber = std::is_same_v<V, float> || std::is_same_v<V, double>;
template <class... A>
constexpr bool NumbersOnly(TypeList<A...>) {
  return sizeof...(A) <= 4 && (kNumber<std::remove_cvref_t<A>> && ...);
}
template <class R>
constexpr bool kNumberResult = std::is_void_v<R> || kNumber<std::remove_cvref_t<R>>;

template <class List>
struct NumbersCall;
template <class... A>
struct NumbersCall<TypeList<A...>> {
  // fn(in[0], in[1], ...) converted to the parameter types; a result goes to out[0].
  template <class R, class Fn>
  static void Run(Fn&& fn, const double* in, double* out) {
    Run<R>(fn, in, out, std::index_sequence_for<A...>{});
  }
  template <class R, class Fn, size_t... I>
  static void Run(Fn& fn, [[maybe_unused]] const double* in, [[maybe_unused]] double* out,
                  std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>)
      fn(static_cast<std::remove_cvref_t<A>>(in[I])...);
    else
      out[0] = static_cast<double>(fn(static_cast<std::remove_cvref_t<A>>(in[I])...));
  }
};

// ---- bindings ----------------------------------------------------------------------------------

// A static function or constructor: every Lua argument is a parameter.
template <class F>
struct StaticBinding : Binding {
  using S = CallableSig<F>;
  using Ret = typename S::Ret;
  static constexpr bool kSelfOnly = false;  // there is no self
  F f;
  explicit StaticBinding(F fn) : f(std::move(fn)) {
    auto [lo, hi] = RangeOf(typename S::Args{});
    minArgs = lo;
    maxArgs = hi;
    match = MatcherOf<1>(typename S::Args{});
    invoke = [](lua_State* L, Binding* b) { return Invoke(L, static_cast<StaticBinding*>(b)); };
    describe = [](const Binding* b) {
      b->params = ParamsOf(typename S::Args{});
      b->results = DescribeResults<Ret>();
    };
  }
  static int Invoke(lua_State* L, StaticBinding* b) {
    using Args = typename S::Args;
    return CallWithArgs<1, typename S::Ret>(L, b->f, Args{},
                                            std::make_index_sequence<CountOf(Args{})>{});
  }
};

// A member function pointer of T or of a base of T.
template <class T, class F>
struct MemberBinding : Binding {
  using S = MemberSig<F>;
  using Ret = typename S::Ret;
  static constexpr bool kSelfOnly = CountOf(typename S::Args{}) == 0;
  static Ret CallSelfOnly(MemberBinding* b, T* self) {
    if constexpr (kSelfOnly) {
      F f = b->f;  // see GetterBinding
      return (self->*f)();
    }
  }
  static constexpr bool kNumbers = NumbersOnly(typename S::Args{}) && kNumberResult<Ret>;
  static constexpr int kNumberArgs = static_cast<int>(CountOf(typename S::Args{}));
  static void CallNumbers(MemberBinding* b, T* self, const double* in, double* out) {
    if constexpr (kNumbers) {
      F f = b->f;
      NumbersCall<typename S::Args>::template Run<Ret>(
          [&](auto... a) -> Ret { return (self->*f)(a...); }, in, out);
    }
  }
  F f;
  explicit MemberBinding(F fn) : f(fn) {
    auto [lo, hi] = RangeOf(typename S::Args{});
    minArgs = lo + 1;
    maxArgs = hi + 1;
    match = MatcherOf<2>(typename S::Args{});
    invoke = [](lua_State* L, Binding* b) { return Invoke(L, static_cast<MemberBinding*>(b)); };
    describe = [](const Binding* b) {
      b->params = ParamsOf(typename S::Args{});
      b->results = DescribeResults<Ret>();
    };
  }
  static int Invoke(lua_State* L, MemberBinding* b) {
    using Args = typename S::Args;
    T* self = CheckSelf<T>(L);
    return CallWithArgs<2, typename S::Ret>(L, b->f, Args{},
                                            std::make_index_sequence<CountOf(Args{})>{}, self);
  }
};

// A self parameter that is the object's address (T* or T&), not a shared pointer.
template <class S>
constexpr bool kSelfByAddress = std::is_pointer_v<S> ||
                                (std::is_lvalue_reference_v<S> &&
                                 !IsSharedPtr<std::remove_cvref_t<S>>::value);

// A callable whose first parameter is self (extension functions, lambdas).
template <class T, class F>
struct SelfCallableBinding : Binding {
  using S = CallableSig<F>;
  using Self = typename SplitFirst<typename S::Args>::Self;
  using Rest = typename SplitFirst<typename S::Args>::Rest;
  using Ret = typename S::Ret;
  static constexpr bool kSelfOnly = CountOf(Rest{}) == 0 && kSelfByAddress<Self>;
  static Ret CallSelfOnly(SelfCallableBinding* b, T* self) {
    if constexpr (std::is_pointer_v<Self>)
      return b->f(self);
    else if constexpr (std::is_lvalue_reference_v<Self>)
      return b->f(*self);
  }
  static constexpr bool kNumbers =
      kSelfByAddress<Self> && NumbersOnly(Rest{}) && kNumberResult<Ret>;
  static constexpr int kNumberArgs = static_cast<int>(CountOf(Rest{}));
  static void CallNumbers(SelfCallableBinding* b, T* self, const double* in, double* out) {
    if constexpr (kNumbers) {
      NumbersCall<Rest>::template Run<Ret>(
          [&](auto... a) -> Ret {
            if constexpr (std::is_pointer_v<Self>)
              return b->f(self, a...);
            else
              return b->f(*self, a...);
          },
          in, out);
    }
  }
  F f;
  explicit SelfCallableBinding(F fn) : f(std::move(fn)) {
    auto [lo, hi] = RangeOf(Rest{});
    minArgs = lo + 1;
    maxArgs = hi + 1;
    match = MatcherOf<2>(Rest{});
    invoke = [](lua_State* L, Binding* b) {
      return Invoke(L, static_cast<SelfCallableBinding*>(b));
    };
    describe = [](const Binding* b) {
      b->params = ParamsOf(Rest{});
      b->results = DescribeResults<Ret>();
    };
  }
  static int Invoke(lua_State* L, SelfCallableBinding* b) {
    return CallWithArgs<2, typename S::Ret>(
        L, b->f, Rest{}, std::make_index_sequence<CountOf(Rest{})>{}, SelfOf<Self, T>::Get(L));
  }
};

// Property getters: a data member pointer, a const member function or a callable taking self.
template <class G>
struct GetterReturn {
  using Type = typename CallableSig<G>::Ret;
};
template <class G>
requires DataMember<G>::value struct GetterReturn<G> {
  using Type = typename DataMember<G>::Type;
};
template <class G>
requires(!DataMember<G>::value && MemberSig<G>::value) struct GetterReturn<G> {
  using Type = typename MemberSig<G>::Ret;
};

template <class T, class G>
struct GetterBinding : Binding {
  using Ret = typename GetterReturn<G>::Type;
  static constexpr bool SelfOnlyCallable() {
    if constexpr (DataMember<G>::value || MemberSig<G>::value) {
      return true;
    } else {
      return kSelfByAddress<typename SplitFirst<typename CallableSig<G>::Args>::Self>;
    }
  }
  static constexpr bool kSelfOnly = SelfOnlyCallable();
  static Ret CallSelfOnly(GetterBinding* b, T* self) {
    if constexpr (DataMember<G>::value) {
      return self->*(b->g);
    } else if constexpr (MemberSig<G>::value) {
      G getter = b->g;
      return (self->*getter)();
    } else {
      using Self = typename SplitFirst<typename CallableSig<G>::Args>::Self;
      if constexpr (std::is_pointer_v<Self>)
        return b->g(self);
      else if constexpr (std::is_lvalue_reference_v<Self>)
        return b->g(*self);
    }
  }
  G g;
  explicit GetterBinding(G fn) : g(std::move(fn)) {
    minArgs = maxArgs = 1;
    invoke = [](lua_State* L, Binding* b) { return Invoke(L, static_cast<GetterBinding*>(b)); };
    describe = [](const Binding* b) { b->results = DescribeResults<Ret>(); };
  }
  static int Invoke(lua_State* L, GetterBinding* b) {
    if constexpr (DataMember<G>::value) {
      T* self = CheckSelf<T>(L);
      return PushReturn<decltype((self->*(b->g)))>(L, self->*(b->g));
    } else if constexpr (MemberSig<G>::value) {
      T* self = CheckSelf<T>(L);
      // Through a local copy: g++ 12 with -fsanitize=undefined miscompiles a call through a
      // member-function pointer read from the binding in place.
      G getter = b->g;
      return PushReturn<typename MemberSig<G>::Ret>(L, (self->*getter)());
    } else {
      using Self = typename SplitFirst<typename CallableSig<G>::Args>::Self;
      return PushReturn<typename CallableSig<G>::Ret>(L, b->g(SelfOf<Self, T>::Get(L)));
    }
  }
};

// Property setters, called from __newindex with (self, key, value).
template <class S>
struct SetterValue {
  using Args = typename CallableSig<S>::Args;
  using Self = typename SplitFirst<Args>::Self;
  using Type = typename SplitFirst<typename SplitFirst<Args>::Rest>::Self;
};
template <class S>
requires DataMember<S>::value struct SetterValue<S> {
  using Self = void*;
  using Type = typename DataMember<S>::Type;
};
template <class S>
requires(!DataMember<S>::value && MemberSig<S>::value) struct SetterValue<S> {
  using Self = void*;
  using Type = typename SplitFirst<typename MemberSig<S>::Args>::Self;
};

// A value the FFI entry can take as numbers: a float or double, or a value type's fields.
template <class V>
constexpr bool kNumbersValue =
    std::is_same_v<V, float> || std::is_same_v<V, double> || ValueType<V>;

template <class V>
V FromNumbers(const double* f) {
  if constexpr (ValueType<V>)
    return ValueStack<V>::FromFields(f);
  else
    return static_cast<V>(f[0]);
}

template <class T, class S>
struct SetterBinding : Binding {
  using Value = std::remove_cvref_t<typename SetterValue<S>::Type>;
  // Settable through the FFI: the value crosses as numbers and self by address. Data members
  // always qualify (an assignment never calls Lua); functions only when registered NoCallbacks.
  static constexpr bool kNumbers =
      kNumbersValue<Value> && kSelfByAddress<typename SetterValue<S>::Self>;
  static constexpr bool kAlwaysFast = kNumbers && DataMember<S>::value;
  static void Apply(SetterBinding* b, T* self, Value v) {
    if constexpr (DataMember<S>::value) {
      self->*(b->s) = v;
    } else if constexpr (MemberSig<S>::value) {
      S setter = b->s;  // see GetterBinding
      (self->*setter)(v);
    } else if constexpr (std::is_pointer_v<typename SetterValue<S>::Self>) {
      b->s(self, v);
    } else if constexpr (kNumbers) {
      b->s(*self, v);
    }
  }
  S s;
  explicit SetterBinding(S fn) : s(std::move(fn)) {
    minArgs = maxArgs = 3;
    invoke = [](lua_State* L, Binding* b) { return Invoke(L, static_cast<SetterBinding*>(b)); };
    describe = [](const Binding* b) {
      b->params = {DescribeType<typename SetterValue<S>::Type>()};
    };
  }
  static int Invoke(lua_State* L, SetterBinding* b) {
    if constexpr (DataMember<S>::value) {
      using V = typename DataMember<S>::Type;
      T* self = CheckSelf<T>(L);
      auto v = ArgOf<V>::Get(L, 3);
      self->*(b->s) = ArgOf<V>::Pass(v);
    } else if constexpr (MemberSig<S>::value) {
      using V = typename SplitFirst<typename MemberSig<S>::Args>::Self;
      T* self = CheckSelf<T>(L);
      auto v = ArgOf<V>::Get(L, 3);
      S setter = b->s;
      (self->*setter)(ArgOf<V>::Pass(v));
    } else {
      using Args = typename CallableSig<S>::Args;
      using Self = typename SplitFirst<Args>::Self;
      using V = typename SplitFirst<typename SplitFirst<Args>::Rest>::Self;
      auto&& self = SelfOf<Self, T>::Get(L);
      auto v = ArgOf<V>::Get(L, 3);
      b->s(self, ArgOf<V>::Pass(v));
    }
    return 0;
  }
};

// Static property getter `V()` / pointer to a variable, called as g().
template <class G>
struct StaticGetterBinding : Binding {
  G g;
  explicit StaticGetterBinding(G fn) : g(std::move(fn)) {
    invoke = [](lua_State* L, Binding* b) {
      return Invoke(L, static_cast<StaticGetterBinding*>(b));
    };
    describe = [](const Binding* b) {
      if constexpr (std::is_pointer_v<G> && !std::is_function_v<std::remove_pointer_t<G>>)
        b->results = {DescribeType<std::remove_pointer_t<G>>()};
      else
        b->results = DescribeResults<typename CallableSig<G>::Ret>();
    };
  }
  static int Invoke(lua_State* L, StaticGetterBinding* b) {
    if constexpr (std::is_pointer_v<G> && !std::is_function_v<std::remove_pointer_t<G>>)
      return PushReturn<decltype(*(b->g))>(L, *(b->g));
    else
      return PushReturn<typename CallableSig<G>::Ret>(L, b->g());
  }
};

// Static property setter `void(V)` / pointer to a variable, called as s(value).
template <class S>
struct StaticSetterBinding : Binding {
  S s;
  explicit StaticSetterBinding(S fn) : s(std::move(fn)) {
    invoke = [](lua_State* L, Binding* b) {
      return Invoke(L, static_cast<StaticSetterBinding*>(b));
    };
    describe = [](const Binding* b) {
      if constexpr (std::is_pointer_v<S> && !std::is_function_v<std::remove_pointer_t<S>>)
        b->params = {DescribeType<std::remove_pointer_t<S>>()};
      else
        b->params = {DescribeType<typename SplitFirst<typename CallableSig<S>::Args>::Self>()};
    };
  }
  static int Invoke(lua_State* L, StaticSetterBinding* b) {
    if constexpr (std::is_pointer_v<S> && !std::is_function_v<std::remove_pointer_t<S>>) {
      using V = std::remove_pointer_t<S>;
      auto v = ArgOf<V>::Get(L, 1);
      *(b->s) = ArgOf<V>::Pass(v);
    } else {
      using V = typename SplitFirst<typename CallableSig<S>::Args>::Self;
      auto v = ArgOf<V>::Get(L, 1);
      b->s(ArgOf<V>::Pass(v));
    }
    return 0;
  }
};

// ---- value-returning fast path -----------------------------------------------------------------
//
// A getter, or a method taking only self, whose result is a value type also gets a plain C
// function that the script-side wrapper calls through the FFI, which the JIT compiles into the
// caller's trace (a C API call ends the trace, and a table built through the API is never
// optimised away). It writes the fields to `out` and returns 0, or returns 1 when the ordinary
// entry must run instead (self of another class or destroyed, an exception), which then raises
// the usual error. It never touches the Lua state.
using FastFieldsFn = int (*)(void* binding, void* self, double* out);

template <class T>
inline T* SelfFromHolder(void* payload) {
  auto* h = static_cast<Holder*>(payload);
  if (!h || h->magic != HolderHead::kMagic || !h->cls) return nullptr;
  if constexpr (EngineObject<T>) {
    if (h->kind != HolderKind::Handle || !h->cls->IsA(TypeKeyOf<T>())) return nullptr;
    return static_cast<T*>(engine::Object::Resolve(h->handle));
  } else {
    if (h->cls->typeKey != TypeKeyOf<T>() || h->dead) return nullptr;
    return static_cast<T*>(h->ptr);
  }
}

template <class B, class T>
int FastFields(void* binding, void* payload, double* out) noexcept {
  try {
    T* self = SelfFromHolder<T>(payload);
    if (!self) return 1;
    auto* b = static_cast<B*>(binding);
    using V = std::remove_cvref_t<typename B::Ret>;
    ValueStack<V>::StoreFields(B::CallSelfOnly(b, self), out);
    return 0;
  } catch (...) {
    return 1;
  }
}

// ---- numbers-taking fast path ------------------------------------------------------------------
//
// A setter whose value is a number or a value type, and a method taking up to four numbers and
// returning nothing or a number, may also get a plain C function that a script-side wrapper calls
// through the FFI, so a compiled loop stays compiled: the wrapper checks the Lua types and passes
// the numbers (a value's fields in its kind's order). Returns 0 when done (a method's result in
// out[0]), 1 when the ordinary entry must run instead and raise the usual error.
//
// Code called from a compiled trace must not call back into the Lua state, so functions get this
// path only when registered NoCallbacks; data member setters always do.

template <class B, class T>
int FastSet(void* binding, void* payload, double*, double a, double b, double c,
            double d) noexcept {
  try {
    T* self = SelfFromHolder<T>(payload);
    if (!self) return 1;
    const double in[] = {a, b, c, d};
    B::Apply(static_cast<B*>(binding), self, FromNumbers<typename B::Value>(in));
    return 0;
  } catch (...) {
    return 1;
  }
}

template <class B, class T>
int FastNumbers(void* binding, void* payload, double* out, double a, double b, double c,
                double d) noexcept {
  try {
    T* self = SelfFromHolder<T>(payload);
    if (!self) return 1;
    const double in[] = {a, b, c, d};
    B::CallNumbers(static_cast<B*>(binding), self, in, out);
    return 0;
  } catch (...) {
    return 1;
  }
}

// ---- registry entry points (class_registry.cpp) ------------------------------------------------

ClassInfo* RegisterClass(State& state, std::string_view space, std::string_view name,
                         const void* typeKey, const std::type_info& type, const void* baseKey,
                         void* (*upcast)(void*), HolderKind kind, const char* source = nullptr);
ClassInfo* FindClassIn(State& state, const void* typeKey);
// Adds a function to the method table (isStatic: to the class table). A second binding with the
// same name forms an overload set chosen by argument count, then Lua types.
//
// A binding whose result is a value type may come with its fast path and the value's kind: the
// function scripts see is then a small Lua wrapper that calls the fast path and makes the table
// itself, falling back to `entry` for anything the fast path declines.
struct ValueReturn {
  FastFieldsFn fast = nullptr;
  ValueKind kind = ValueKind::Count;
};
void AddFunction(State& state, ClassInfo* cls, std::string_view name, std::unique_ptr<Binding> b,
                 lua_CFunction entry, bool isStatic, ValueReturn value = {}, FastEntry fast = {});
void AddRawFunction(State& state, ClassInfo* cls, std::string_view name, lua_CFunction fn,
                    bool isStatic);
// Sets a member's description (empty text: left as it is) and, when given, its call arguments.
void DescribeMember(ClassInfo* cls, std::string_view member, std::string_view doc,
                    const std::string_view* calls);
void AddProperty(State& state, ClassInfo* cls, std::string_view name,
                 std::unique_ptr<Binding> getter, lua_CFunction getterEntry,
                 std::unique_ptr<Binding> setter, bool isStatic, ValueReturn value = {},
                 FastEntry fastSet = {});

template <class B, class T>
ValueReturn ValueReturnOf() {
  using D = std::remove_cvref_t<typename B::Ret>;
  if constexpr (ValueType<D> && B::kSelfOnly)
    return {&FastFields<B, T>, ValueTypeOf<D>::kind};
  else
    return {};
}

template <class B, class T>
FastEntry FastMethodOf() {
  if constexpr (B::kNumbers)
    return {&FastNumbers<B, T>, B::kNumberArgs, -1, !std::is_void_v<typename B::Ret>};
  else
    return {};
}

template <class B, class T>
FastEntry FastSetterOf(bool noCallbacks) {
  if constexpr (B::kNumbers) {
    if (!noCallbacks && !B::kAlwaysFast) return {};
    using V = typename B::Value;
    if constexpr (ValueType<V>)
      return {&FastSet<B, T>, 0, static_cast<int>(ValueTypeOf<V>::kind), false};
    else
      return {&FastSet<B, T>, 1, -1, false};
  } else {
    return {};
  }
}

}  // namespace detail

// Marks a method or a property's setter as never calling back into Lua (no script callbacks, no
// events raised, no Lua state touched), which lets compiled Lua call it through the FFI. Only
// for members taking numbers or value types.
struct NoCallbacksTag {};
inline constexpr NoCallbacksTag NoCallbacks{};

// Marks a property as read-only when passed as its setter.
struct ReadOnlyTag {};
inline constexpr ReadOnlyTag ReadOnly{};

// Fluent registration of members on a registered class (see Class and Extend).
template <class T>
class ClassBuilder {
 public:
  ClassInfo* info() const { return cls_; }
  State& state() const { return *state_; }

  // One line on what the type is for, shown by the API reference and the editor annotations.
  ClassBuilder& Doc(std::string_view text) {
    if (cls_) cls_->doc = std::string(text);
    return *this;
  }
  // One line on a member registered before (the last one of that name).
  ClassBuilder& Doc(std::string_view member, std::string_view text) {
    detail::DescribeMember(cls_, member, text, nullptr);
    return *this;
  }
  // A `_Lua` slot: the arguments the host calls its function with ("eventData: PointerEventData"),
  // and optionally when.
  ClassBuilder& Calls(std::string_view member, std::string_view args, std::string_view when = {}) {
    detail::DescribeMember(cls_, member, when, &args);
    return *this;
  }

  // A method: a member function pointer of T (or a base), a callable whose first parameter is
  // self (T*, T& or std::shared_ptr<T>), or a lua_CFunction that sees self at index 1.
  template <class F>
  ClassBuilder& Method(std::string_view name, F f) {
    return AddMethod(name, std::move(f), false);
  }
  template <class F>
  ClassBuilder& Method(std::string_view name, F f, NoCallbacksTag) {
    return AddMethod(name, std::move(f), true);
  }

 private:
  template <class F>
  ClassBuilder& AddMethod(std::string_view name, F f, bool noCallbacks) {
    if (!cls_) return *this;
    if constexpr (std::is_convertible_v<F, lua_CFunction> && !detail::MemberSig<F>::value) {
      detail::AddRawFunction(*state_, cls_, name, static_cast<lua_CFunction>(f), false);
    } else if constexpr (detail::MemberSig<F>::value) {
      static_assert(std::is_base_of_v<typename detail::MemberSig<F>::Class, T>,
                    "method of another class");
      AddTyped(name, std::make_unique<detail::MemberBinding<T, F>>(f), false, noCallbacks);
    } else {
      static_assert(detail::CountOf(typename detail::CallableSig<F>::Args{}) >= 1,
                    "a method callable takes self as its first parameter");
      AddTyped(name, std::make_unique<detail::SelfCallableBinding<T, F>>(std::move(f)), false,
               noCallbacks);
    }
    return *this;
  }

 public:
  // A function of the class table (`Type.Name(...)`): any callable, or a lua_CFunction.
  template <class F>
  ClassBuilder& StaticFunction(std::string_view name, F f) {
    if (!cls_) return *this;
    if constexpr (std::is_convertible_v<F, lua_CFunction>) {
      detail::AddRawFunction(*state_, cls_, name, static_cast<lua_CFunction>(f), true);
    } else {
      AddTyped(name, std::make_unique<detail::StaticBinding<F>>(std::move(f)), true);
    }
    return *this;
  }

  // `Type.New(args...)`: std::make_shared<T>(args...). Several constructors overload.
  template <class... A>
  ClassBuilder& Constructor() {
    return StaticFunction("New", [](A... a) { return std::make_shared<T>(std::move(a)...); });
  }
  // `Type.New(...)` through a factory returning std::shared_ptr<T>, T* or T.
  template <class F>
  ClassBuilder& Constructor(F factory) {
    return StaticFunction("New", std::move(factory));
  }

  // Read-only property from a getter; a data member pointer alone makes a read-write field.
  template <class G>
  ClassBuilder& Property(std::string_view name, G getter) {
    if constexpr (detail::DataMember<G>::value)
      return Property(name, getter, getter);
    else
      return Property(name, std::move(getter), ReadOnly);
  }
  template <class G, class S>
  ClassBuilder& Property(std::string_view name, G getter, S setter) {
    return AddInstanceProperty(name, std::move(getter), std::move(setter), false);
  }
  // The setter never calls back into Lua (see NoCallbacks).
  template <class G, class S>
  ClassBuilder& Property(std::string_view name, G getter, S setter, NoCallbacksTag) {
    return AddInstanceProperty(name, std::move(getter), std::move(setter), true);
  }

 private:
  template <class G, class S>
  ClassBuilder& AddInstanceProperty(std::string_view name, G getter, S setter, bool noCallbacks) {
    if (!cls_) return *this;
    using GB = detail::GetterBinding<T, G>;
    auto g = std::make_unique<GB>(std::move(getter));
    lua_CFunction entry = &detail::Entry<GB>;
    std::unique_ptr<Binding> s;
    detail::FastEntry fastSet;
    if constexpr (!std::is_same_v<S, ReadOnlyTag>) {
      using SB = detail::SetterBinding<T, S>;
      s = std::make_unique<SB>(std::move(setter));
      fastSet = detail::FastSetterOf<SB, T>(noCallbacks);
    }
    detail::AddProperty(*state_, cls_, name, std::move(g), entry, std::move(s), false,
                        detail::ValueReturnOf<GB, T>(), fastSet);
    return *this;
  }

 public:
  // A property of the class table: a getter `V()` (read-only) or a pointer to a variable
  // (read-write), or a getter and a setter `void(V)`.
  template <class G>
  ClassBuilder& StaticProperty(std::string_view name, G getter) {
    if constexpr (std::is_pointer_v<G> && !std::is_function_v<std::remove_pointer_t<G>>)
      return StaticProperty(name, getter, getter);
    else
      return StaticProperty(name, std::move(getter), ReadOnly);
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(std::string_view name, G getter, S setter) {
    if (!cls_) return *this;
    auto g = std::make_unique<detail::StaticGetterBinding<G>>(std::move(getter));
    lua_CFunction entry = &detail::Entry<detail::StaticGetterBinding<G>>;
    std::unique_ptr<Binding> s;
    if constexpr (!std::is_same_v<S, ReadOnlyTag>)
      s = std::make_unique<detail::StaticSetterBinding<S>>(std::move(setter));
    detail::AddProperty(*state_, cls_, name, std::move(g), entry, std::move(s), true);
    return *this;
  }

 protected:
  ClassBuilder(State& state, ClassInfo* cls) : state_(&state), cls_(cls) {}

 private:
  template <class B>
  void AddTyped(std::string_view name, std::unique_ptr<B> b, bool isStatic,
                bool noCallbacks = false) {
    lua_CFunction entry = &detail::Entry<B>;
    detail::FastEntry fast;
    if constexpr (requires { B::kNumbers; }) {
      if (noCallbacks) fast = detail::FastMethodOf<B, T>();
    }
    detail::AddFunction(*state_, cls_, name, std::move(b), entry, isStatic,
                        detail::ValueReturnOf<B, T>(), fast);
  }

  State* state_;
  ClassInfo* cls_;
};

// Registers T under `space.name` and the global `name`. Base, when given, must be registered
// first; T then sees Base's methods and properties. Engine objects (engine::Object subclasses)
// travel as handles, other types as shared pointers (or raw pointers when pushed as T*).
template <class T, class Base = void>
class Class : public ClassBuilder<T> {
 public:
  // The registering file, as the caller's __builtin_FILE (clang 14, which the fuzz build uses,
  // has no std::source_location).
  Class(State& state, std::string_view space, std::string_view name,
        const char* file = __builtin_FILE())
      : ClassBuilder<T>(state, Register(state, space, name, file)) {}

 private:
  static ClassInfo* Register(State& state, std::string_view space, std::string_view name,
                             const char* source) {
    const void* baseKey = nullptr;
    void* (*upcast)(void*) = nullptr;
    if constexpr (!std::is_void_v<Base>) {
      static_assert(std::is_base_of_v<Base, T>, "Base must be a base class of T");
      baseKey = TypeKeyOf<Base>();
      upcast = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
    }
    HolderKind kind = detail::EngineObject<T> ? HolderKind::Handle : HolderKind::Shared;
    return detail::RegisterClass(state, space, name, TypeKeyOf<T>(), typeid(T), baseKey, upcast,
                                 kind, source);
  }
};

// Adds members to a class registered elsewhere (extension methods). Logs an error and does
// nothing when T is not registered.
template <class T>
class Extend : public ClassBuilder<T> {
 public:
  explicit Extend(State& state) : ClassBuilder<T>(state, Find(state)) {}

 private:
  static ClassInfo* Find(State& state);
};

void LogUnregisteredExtend(const std::type_info& type);

template <class T>
ClassInfo* Extend<T>::Find(State& state) {
  ClassInfo* c = detail::FindClassIn(state, TypeKeyOf<T>());
  if (!c) LogUnregisteredExtend(typeid(T));
  return c;
}

// An enum as a table of numbers under `space.name` and the global `name`; indexed by a number it
// gives the value's name.
class Enum {
 public:
  Enum(State& state, std::string_view space, std::string_view name,
       const char* file = __builtin_FILE());
  Enum& Doc(std::string_view text);
  ~Enum();
  Enum(const Enum&) = delete;
  Enum& operator=(const Enum&) = delete;
  template <class E>
  Enum& Value(std::string_view name, E value) {
    return SetValue(name, static_cast<double>(value));
  }
  // Every name the engine declares for the enum (the names scene data reads).
  Enum& Values(const engine::EnumNames& names) {
    for (const engine::EnumName& n : names) SetValue(n.name, static_cast<double>(n.value));
    return *this;
  }

 private:
  Enum& SetValue(std::string_view name, double value);
  State* state_;
  int tableRef_ = LUA_NOREF;
  int namesRef_ = LUA_NOREF;  // value -> name, the table's __index
  size_t info_ = 0;           // index in the registry's enum list
};

}  // namespace lua
