-- wrk script: PUT the sample cloud profile with the bearer token from $TOKEN.
local f = assert(io.open(os.getenv("PROFILE_FILE"), "rb"))
local body = f:read("*a")
f:close()
wrk.method = "PUT"
wrk.body = body
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer " .. os.getenv("TOKEN")
