# The server clock 3 h 2 min ahead of the workstation's (the tolerance is 3 h).
sql > /dev/null <<SQL
ALTER SYSTEM SET FIXED_DATE = '$(date -d '+3 hours 2 minutes' '+%Y-%m-%d-%H:%M:%S')';
SQL
