-- Behaviour-tree task of the demo: "ready" succeeds at once, "walk" takes as many frames as the
-- tree's "steps" variable says.
local M = {}
local walked = {}

function M.OnStart(task) walked[task] = 0 end

function M.OnUpdate(task)
  if task.friendlyName == "ready" then return TaskStatus.Success end
  walked[task] = walked[task] + 1
  if walked[task] < task.Owner:GetVariable("steps") then return TaskStatus.Running end
  return TaskStatus.Success
end

function M.OnBehaviorComplete(task)
  if task.friendlyName == "walk" then
    Debug.Log(string.format("demo: tree finished, %s walked %d steps", task.gameObject.name, walked[task]))
    demoTreeDone()
  end
end

return M
