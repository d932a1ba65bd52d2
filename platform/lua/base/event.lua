-- Events: ordered handler lists with an optional self per handler.
--
-- Dispatch runs the handlers present when it starts; handlers added meanwhile run from the next
-- dispatch, handlers removed meanwhile are skipped. An error in one handler is logged with its
-- traceback and the rest still run: the loop runs under one xpcall and resumes after the failed
-- handler, so a frame with no errors pays for a single protected call.
--
-- Dispatch passes at most four arguments, by name: a fixed-arity loop the JIT compiles, where
-- forwarding `...` would not be. Removal is O(1): each (function, self) pair knows its slot, a
-- removed slot becomes a tombstone (false), and tombstones are compacted once, after the
-- outermost dispatch or when they outnumber the live handlers three to one (each compaction
-- re-slots every live handler, so a long run of removals pays for few of them). A pair added
-- more than once keeps a count of its copies, and only its own removals look for the next copy.
local internals = ...
local xpcall, setmetatable, error, next, tostring = xpcall, setmetatable, error, next, tostring
local logError, traceback = internals.logError, internals.traceback
local profiling, profileName = internals.profiling, internals.profileName
local profileBegin, profileEnd = internals.profileBegin, internals.profileEnd
local weakKeys = {__mode = "k"}

local Event = {}
Event.__index = Event

-- Slot of the first live handler for (fn, obj): plain[fn] when obj is false, bySelf[fn][obj]
-- otherwise.
local function slotOf(ev, fn, obj)
  if obj == false then return ev.plain[fn] end
  local m = ev.bySelf[fn]
  return m and m[obj]
end

local function setSlot(ev, fn, obj, slot)
  if obj == false then
    ev.plain[fn] = slot
    return
  end
  local m = ev.bySelf[fn]
  if m == nil then
    if slot == nil then return end
    m = {}
    ev.bySelf[fn] = m
  end
  m[obj] = slot
  if slot == nil and next(m) == nil then ev.bySelf[fn] = nil end  -- holds no function for ever
end

-- Copies of (fn, obj) beyond the first: nil for a pair held once or not at all.
local function extraOf(ev, fn, obj)
  if obj == false then return ev.extra[fn] end
  local m = ev.extraBySelf[fn]
  return m and m[obj]
end

local function setExtra(ev, fn, obj, n)
  if n == 0 then n = nil end
  if obj == false then
    ev.extra[fn] = n
    return
  end
  local m = ev.extraBySelf[fn]
  if m == nil then
    if n == nil then return end
    m = {}
    ev.extraBySelf[fn] = m
  end
  m[obj] = n
  if n == nil and next(m) == nil then ev.extraBySelf[fn] = nil end
end

local function compact(ev)
  local fns, selfs, n, j = ev.fns, ev.selfs, ev.n, 0
  for i = 1, n do
    local f = fns[i]
    if f then
      j = j + 1
      if j ~= i then
        local s = selfs[i]
        fns[j], selfs[j] = f, s
        if slotOf(ev, f, s) == i then setSlot(ev, f, s, j) end
      end
    end
  end
  for i = j + 1, n do fns[i], selfs[i] = nil, nil end
  ev.n, ev.dead = j, 0
end

function Event:Add(fn, obj)
  if fn == nil then error("Event:Add: function expected", 2) end
  if obj == nil then obj = false end
  local n = self.n + 1
  self.fns[n], self.selfs[n] = fn, obj
  self.n = n
  self.live = self.live + 1
  if slotOf(self, fn, obj) == nil then
    setSlot(self, fn, obj, n)
  else
    setExtra(self, fn, obj, (extraOf(self, fn, obj) or 0) + 1)
  end
end

-- Removes the first handler with this function and self; true when one was found.
function Event:Remove(fn, obj)
  if obj == nil then obj = false end
  local i = slotOf(self, fn, obj)
  if i == nil then return false end
  local fns, selfs = self.fns, self.selfs
  fns[i] = false
  self.live = self.live - 1
  self.dead = self.dead + 1
  local nextSlot = nil
  local extra = extraOf(self, fn, obj)
  if extra then
    for k = i + 1, self.n do
      if fns[k] == fn and selfs[k] == obj then
        nextSlot = k
        break
      end
    end
    setExtra(self, fn, obj, extra - 1)
  end
  setSlot(self, fn, obj, nextSlot)
  if self.lock == 0 and self.dead > 3 * self.live + 16 then compact(self) end
  return true
end

function Event:Count()
  return self.live
end

function Event:Clear()
  local fns = self.fns
  for i = 1, self.n do fns[i] = false end
  self.plain, self.bySelf, self.extra, self.extraBySelf = {}, {}, {}, {}
  self.dead, self.live = self.dead + self.live, 0
  if self.lock == 0 then
    self.fns, self.selfs, self.n, self.dead = {}, {}, 0, 0
  end
end

local function run(ev, i, n, a, b, c, d)
  local fns, selfs = ev.fns, ev.selfs
  for k = i, n do
    local f = fns[k]
    if f then
      local s = selfs[k]
      if s then
        ev.cur = k
        f(s, a, b, c, d)
      else
        ev.cur = k
        f(a, b, c, d)
      end
    end
  end
end

-- While the host profiles, each handler is a scope of its own, named by the event (its
-- profileLabel, else its name) and the handler's source:line; names are made once per handler.
local function runProfiled(ev, i, n, a, b, c, d)
  local fns, selfs = ev.fns, ev.selfs
  local ids = ev.profileIds
  if ids == nil then
    ids = setmetatable({}, weakKeys)
    ev.profileIds = ids
  end
  for k = i, n do
    local f = fns[k]
    if f then
      local id = ids[f]
      if id == nil then
        id = profileName(f, ev.profileLabel or ev.name)
        ids[f] = id
      end
      local s = selfs[k]
      ev.cur = k
      profileBegin(id)
      if s then
        f(s, a, b, c, d)
      else
        f(a, b, c, d)
      end
      profileEnd()
    end
  end
end

function Event:__call(a, b, c, d)
  local n = self.n
  if n == 0 then return end
  local saved = self.cur
  self.lock = self.lock + 1
  local i = 1
  local dispatch = profiling() and runProfiled or run
  while true do
    local ok, err = xpcall(dispatch, traceback, self, i, n, a, b, c, d)
    if ok then break end
    -- The failed handler's scope is still open.
    if dispatch == runProfiled then profileEnd() end
    logError(err)
    i = self.cur + 1
  end
  self.cur = saved
  self.lock = self.lock - 1
  if self.lock == 0 and self.dead > 0 then compact(self) end
end

Event.__tostring = function(ev) return "event: " .. tostring(ev.name) end

function NewEvent(name)
  return setmetatable({name = name, fns = {}, selfs = {}, n = 0, live = 0, dead = 0, lock = 0,
                       cur = 0, plain = {}, bySelf = {}, extra = {}, extraBySelf = {}},
                      Event)
end

internals.Event = Event
