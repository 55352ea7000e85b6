# The server clock 2 h 58 min ahead of the workstation's (the tolerance is 3 h).
sql > /dev/null <<SQL
ALTER SYSTEM SET FIXED_DATE = '$(date -d '+2 hours 58 minutes' '+%Y-%m-%d-%H:%M:%S')';
SQL
