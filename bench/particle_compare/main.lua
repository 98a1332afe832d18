-- The other engine's side of the particle comparison: one system streaming 4 x 4 squares of life
-- 60 frames (speed, direction, gravity, size and colour over life as in BM_ParticleFrame), at the
-- same live counts, each frame an update of 1/60 s, a clear, the draw and the present. Prints the
-- median frame in ms per count.
local counts = {5000, 10000, 20000, 30000, 40000, 80000}

function love.run()
    love.load = nil
    local data = love.image.newImageData(4, 4)
    data:mapPixel(function() return 1, 1, 1, 1 end)
    local image = love.graphics.newImage(data)
    for _, live in ipairs(counts) do
        local ps = love.graphics.newParticleSystem(image, live + 64)
        ps:setParticleLifetime(1, 1)
        ps:setEmissionRate(live)
        ps:setEmissionArea("uniform", 25, 25)
        ps:setSpeed(60, 180)
        ps:setSpread(2 * math.pi)
        ps:setLinearAcceleration(0, 180, 0, 180)
        ps:setSizes(1, 1.12)
        ps:setColors(0, 1, 1, 1, 1, 0, 0, 0.2)
        ps:setPosition(125, 125)
        for _ = 1, 61 do ps:update(1 / 60) end
        local times = {}
        for i = 1, 120 do
            local t0 = love.timer.getTime()
            ps:update(1 / 60)
            love.graphics.clear(0, 0, 0, 1)
            love.graphics.draw(ps)
            love.graphics.present()
            times[i] = (love.timer.getTime() - t0) * 1000
        end
        table.sort(times)
        print(string.format("live %d count %d median_ms %.3f", live, ps:getCount(), times[60]))
        ps:release()
    end
    return function() return 0 end
end
