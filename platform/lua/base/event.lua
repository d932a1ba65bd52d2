-- Events: ordered handler lists with an optional self per handler.
--
-- Dispatch runs the handlers present when it starts; handlers added meanwhile run from the next
-- dispatch, handlers removed meanwhile are skipped (marked, then compacted when the outermost
-- dispatch ends). An error in one handler is logged with its traceback and the rest still run:
-- the loop runs under one xpcall and resumes after the failed handler, so a frame with no errors
-- pays for a single protected call.
local internals = ...
local xpcall, setmetatable, error, type = xpcall, setmetatable, error, type
local tremove = table.remove
local logError, traceback = internals.logError, internals.traceback

local Event = {}
Event.__index = Event

local function compact(ev)
  local fns, selfs, n, j = ev.fns, ev.selfs, ev.n, 0
  for i = 1, n do
    local f = fns[i]
    if f then
      j = j + 1
      fns[j], selfs[j] = f, selfs[i]
    end
  end
  for i = j + 1, n do fns[i], selfs[i] = nil, nil end
  ev.n, ev.dirty = j, false
end

function Event:Add(fn, obj)
  if fn == nil then error("Event:Add: function expected", 2) end
  local n = self.n + 1
  self.fns[n] = fn
  if obj == nil then self.selfs[n] = false else self.selfs[n] = obj end
  self.n = n
end

-- Removes the first handler with this function and self; true when one was found.
function Event:Remove(fn, obj)
  local fns, selfs = self.fns, self.selfs
  if obj == nil then obj = false end
  for i = 1, self.n do
    if fns[i] == fn and selfs[i] == obj then
      if self.lock > 0 then
        fns[i] = false
        self.dirty = true
      else
        tremove(fns, i)
        tremove(selfs, i)
        self.n = self.n - 1
      end
      return true
    end
  end
  return false
end

function Event:Count()
  local c = 0
  for i = 1, self.n do if self.fns[i] then c = c + 1 end end
  return c
end

function Event:Clear()
  if self.lock > 0 then
    for i = 1, self.n do self.fns[i] = false end
    self.dirty = true
  else
    self.fns, self.selfs, self.n = {}, {}, 0
  end
end

local function run(ev, i, n, ...)
  local fns, selfs = ev.fns, ev.selfs
  for k = i, n do
    local f = fns[k]
    if f then
      ev.cur = k
      local s = selfs[k]
      if s then f(s, ...) else f(...) end
    end
  end
end

function Event:__call(...)
  local n = self.n
  if n == 0 then return end
  local saved = self.cur
  self.lock = self.lock + 1
  local i = 1
  while true do
    local ok, err = xpcall(run, traceback, self, i, n, ...)
    if ok then break end
    logError(err)
    i = self.cur + 1
  end
  self.cur = saved
  self.lock = self.lock - 1
  if self.lock == 0 and self.dirty then compact(self) end
end

Event.__tostring = function(ev) return "event: " .. tostring(ev.name) end

function NewEvent(name)
  return setmetatable({name = name, fns = {}, selfs = {}, n = 0, lock = 0, dirty = false, cur = 0},
                      Event)
end

internals.Event = Event
