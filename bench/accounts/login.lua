-- wrk script: log in as the benchmark's probe account.
wrk.method = "POST"
wrk.body = '{"username":"probe","password":"probe-password"}'
wrk.headers["Content-Type"] = "application/json"
