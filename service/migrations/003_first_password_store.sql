-- Accounts remember the store that added them: only that store may give a first password.
ALTER TABLE accounts ADD COLUMN created_by_tenant uuid;
CREATE INDEX failed_sign_ins_at ON failed_sign_ins (at);
